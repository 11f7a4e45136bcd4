#include "runtime/backend_availability.hpp"

#include <iostream>

#include "core/utf8.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"
#include "runtime/python_env.hpp"

namespace zv::runtime {

void to_json(Json& j, const BackendAvailability& a) {
  j = Json{{"bundled", a.bundled},
           {"venvReady", a.venv_ready},
           {"exePath", a.exe_path},
           {"bundledChecked", a.bundled_checked},
           {"venvChecked", a.venv_checked}};
}

BackendAvailability check_backend_availability(const std::string& venv_dir) {
  std::filesystem::path server = data::bundled_backend_dir() / "zelmorvin-server";
  std::filesystem::path python = venv_pythonw_path(venv_dir);
  BackendAvailability a;
  a.bundled = data::path_exists(server);
  a.venv_ready = data::path_exists(python);
  a.bundled_checked = path_text(server);
  a.venv_checked = path_text(python);
  a.exe_path = a.bundled ? a.bundled_checked : a.venv_ready ? a.venv_checked : "";
  std::cerr << "[backend-check] bundled=" << (a.bundled ? "true" : "false") << " ("
            << server.string() << ") venv=" << (a.venv_ready ? "true" : "false") << " ("
            << python.string() << ")\n";
  return a;
}

}  // namespace zv::runtime
