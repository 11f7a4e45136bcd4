#pragma once
// The Python interpreters the application can use, as the onboarding shows them.

#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace zv::runtime {

struct PythonCandidate {
  std::vector<std::string> command;  // the interpreter as a one-element list; empty: none found
  std::string version_text;
  bool is_usable = false;
};
void to_json(Json& j, const PythonCandidate& c);

// Runs the argument list with the application's environment and answers standard output
// followed by standard error, trimmed; the exit status is ignored.
Result<std::string> run_capture_text(const std::vector<std::string>& args);

// "Python 3.11" or later, read from a `--version` answer.
bool python_version_ok(const std::string& text);

// The data root's virtual environment, then the shipped runtime that can import pip.
std::vector<PythonCandidate> detect_python();

Result<std::string> check_python_for_pip();

}  // namespace zv::runtime
