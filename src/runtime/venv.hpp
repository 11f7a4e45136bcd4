#pragma once
// The virtual environment, created with the shipped Python runtime, and that runtime's interpreter.

#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace zv::runtime {

// Creates `<venv_dir>` with `-m venv` of the shipped interpreter unless it already is a virtual
// environment (has bin/python). Answers `venv_dir`.
Result<std::string> create_venv(const std::string& venv_dir);

struct BundledPythonInstallResult {
  std::vector<std::string> python_command;
  std::string python_path;
  std::string install_dir;
  std::string asset_name;
  std::string tag;
};

Json to_json(const BundledPythonInstallResult& result);

// The shipped runtime is the only one: nothing is downloaded, its interpreter is reported.
Result<BundledPythonInstallResult> install_bundled_python();

}  // namespace zv::runtime
