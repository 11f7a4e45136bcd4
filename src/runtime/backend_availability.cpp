/*
 * Reports which backend this installation can start, and as JSON: check_backend_availability looks
 * for the shipped server and the venv's interpreter, scans the venv's site-packages for the
 * backend's dist-info folder, and logs what it found to stderr.
 */
#include "runtime/backend_availability.hpp"

#include <cctype>
#include <filesystem>
#include <iostream>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"
#include "runtime/python_env.hpp"

namespace zv::runtime {

void to_json(Json& j, const BackendAvailability& a) {
  j = Json{{"bundled", a.bundled},          {"venvReady", a.venv_ready},
           {"exePath", a.exe_path},         {"bundledChecked", a.bundled_checked},
           {"venvChecked", a.venv_checked}, {"venvHasBackend", a.venv_has_backend}};
}

namespace {

// <venv>/lib/python3.X/site-packages/zelmorvin-<version>.dist-info
bool venv_has_backend_package(const std::filesystem::path& venv) {
  // Errors go into error codes rather than being thrown: a missing lib folder or an unreadable
  // site-packages just ends that loop, so the answer is false.
  std::error_code ec;
  for (const auto& lib : std::filesystem::directory_iterator(venv / "lib", ec)) {
    std::error_code inner;
    for (const auto& entry :
         std::filesystem::directory_iterator(lib.path() / "site-packages", inner)) {
      std::string name = entry.path().filename().string();
      // Index 10 is the first character after "zelmorvin-", so "zelmorvin-1.2.dist-info" matches
      // while a name like "zelmorvin-tools.dist-info" does not.
      if (name.starts_with("zelmorvin-") && name.ends_with(".dist-info") && name.size() > 10 &&
          std::isdigit(static_cast<unsigned char>(name[10])))
        return true;
    }
  }
  return false;
}

}  // namespace

BackendAvailability check_backend_availability(const std::string& venv_dir) {
  std::filesystem::path server = data::bundled_backend_dir() / "zelmorvin-server";
  std::filesystem::path python = venv_pythonw_path(venv_dir);
  BackendAvailability a;
  a.bundled = data::path_exists(server);
  a.venv_ready = data::path_exists(python);
  // The package is looked for only when the interpreter exists.
  a.venv_has_backend = a.venv_ready && venv_has_backend_package(venv_dir);
  a.bundled_checked = path_text(server);
  // The venv's path is the page's, of any length: the answer and the log quote it as an error
  // does, its beginning and how much was cut. One that is there is within the system's limit.
  const std::string python_quoted = quoted_within(python.string());
  a.venv_checked = utf8_lossy(python_quoted);
  // The shipped server comes before the venv; with neither, exe_path is empty.
  a.exe_path = a.bundled ? a.bundled_checked : a.venv_ready ? path_text(python) : "";
  std::cerr << "[backend-check] bundled=" << (a.bundled ? "true" : "false") << " ("
            << quoted_within(server.string()) << ") venv=" << (a.venv_ready ? "true" : "false")
            << " (" << python_quoted << ")\n";
  return a;
}

}  // namespace zv::runtime
