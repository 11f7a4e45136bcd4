#pragma once
// Which form of the backend this installation can start.

#include <string>

#include "core/json.hpp"

namespace zv::runtime {

struct BackendAvailability {
  bool bundled = false;     // the shipped server executable exists
  bool venv_ready = false;  // <venvDir>/bin/python exists
  std::string exe_path;     // the shipped server, else the venv's interpreter, else ""
  std::string bundled_checked;
  std::string venv_checked;
  // The backend package is installed in the venv (its dist-info exists); a venv whose
  // installation failed has an interpreter but cannot start the backend.
  bool venv_has_backend = false;
};
void to_json(Json& j, const BackendAvailability& a);

// Looks at the files only; never fails.
BackendAvailability check_backend_availability(const std::string& venv_dir);

}  // namespace zv::runtime
