#pragma once
// A Python child as pip runs and package queries start it: the resolved interpreter, the
// cleaned environment and the runtime's own PYTHONPATH when it needs one.

#include <string>
#include <vector>

#include "core/subprocess.hpp"
#include "runtime/python_env.hpp"

namespace zv::runtime {

enum class PythonIo {
  Inherited,  // the locale's encoding, as the user's shell would have it
  Utf8,       // PYTHONUTF8=1 and PYTHONIOENCODING=utf-8, for output we decode
};

// `<interpreter> <args...>` with the environment prepared; streams are left to the caller.
SpawnOptions python_command(const ResolvedPython& python, std::vector<std::string> args,
                            PythonIo io);

}  // namespace zv::runtime
