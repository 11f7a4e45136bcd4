#pragma once
// Which Python interpreter runs pip and the bridge, and the environment a Python child gets.

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "core/subprocess.hpp"

namespace zv::runtime {

struct ResolvedPython {
  std::filesystem::path python;
  // PYTHONPATH the interpreter needs (the shipped runtime's), none otherwise.
  std::optional<std::string> pythonpath;
};

// The given virtual environment's bin/python, else <root>/venv/bin/python, else the shipped
// runtime; the error text when none exists.
Result<ResolvedPython> resolve_python(const std::string& venv_dir);

// Removes the inherited Python, conda and pip variables that would change what the child runs.
void strip_harmful_python_env(SpawnOptions& options);

// <dir>/bin/python, whether or not it exists.
std::filesystem::path venv_pythonw_path(const std::string& venv_dir);

// The shipped runtime's folder, `<shipped server folder>/_internal`.
std::filesystem::path bundled_internal_dir();

// PYTHONPATH that lets a shipped interpreter run on its own: base_library.zip (when present),
// the folder itself, Lib and DLLs (when folders), joined with ":". Fails when a part holds ":".
Result<std::string> bundled_pythonpath(const std::filesystem::path& internal);

// Prepares a child to run an interpreter of the shipped runtime in `internal`: the path
// configuration file, the cleaned environment, no user site and the runtime's PYTHONPATH.
void apply_bundled_python_env(SpawnOptions& options, const std::filesystem::path& internal);

// A shipped interpreter (python3, else python) that can import pip; probed on every call.
std::optional<std::filesystem::path> bundled_internal_python_path();

// <root>/venv/bin/python when it exists, else the shipped interpreter that passes the pip probe.
std::optional<std::filesystem::path> find_pip_python();

}  // namespace zv::runtime
