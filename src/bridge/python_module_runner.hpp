#pragma once
// Runs a module of the backend's Python package as a short-lived child and answers what it
// printed. Blocking: call it only from the blocking pool.

#include <string>
#include <vector>

#include "bridge/shown_output.hpp"
#include "core/result.hpp"

namespace zv::bridge {

// `<python> -m <module> <args...>` with the cleaned Python environment plus `env`, which carries
// the run's secrets and the links it is given. Answers standard output, lossily decoded and
// trimmed; stdin is null and there is no time-out. A failure's text shows what the child printed
// as shown_stream shows it: the secrets and the values `env` knows and every credential the
// masker knows masked, then cut.
Result<std::string> run_python_module_json(const std::string& venv_dir, const std::string& module,
                                           const std::vector<std::string>& args,
                                           const ChildEnv& env = {});

}  // namespace zv::bridge
