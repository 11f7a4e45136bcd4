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

}  // namespace zv::runtime
