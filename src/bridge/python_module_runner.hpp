#pragma once
// Runs a module of the backend's Python package as a short-lived child and answers what it
// printed. Blocking: call it only from the blocking pool.

#include <string>
#include <vector>

#include "bridge/shown_output.hpp"
#include "core/result.hpp"

namespace zv::bridge {

// `<python> -m <module> <args...>` with the cleaned Python environment plus `env` (later pairs
// win): `env` carries the run's secrets. Answers standard output, lossily decoded and trimmed;
// stdin is null and there is no time-out. A failure's text shows what the child printed as
// shown_stream shows it: those secrets (and `known`, the values of the workspace the run reads)
// and every credential the masker knows masked, then cut.
Result<std::string> run_python_module_json(const std::string& venv_dir, const std::string& module,
                                           const std::vector<std::string>& args,
                                           const EnvPairs& env = {},
                                           const std::vector<std::string>& known = {});

}  // namespace zv::bridge
