#pragma once
// Installing and removing the backend package with pip in the virtual environment.

#include <optional>
#include <string>

#include "core/events.hpp"
#include "core/result.hpp"

namespace zv::runtime {

// Upgrades pip, setuptools and wheel (best effort), installs `package_spec` with upgrade from
// `index_url` (or the built-in index) and checks that the package and its bridge module import.
// Progress goes to `events` as "pip_install_event"; the answer is the run log.
Result<std::string> pip_install(const std::string& venv_dir, const std::string& package_spec,
                                const std::optional<std::string>& index_url, EventSink* events);

// `pip uninstall -y <name>`; "ok" when pip succeeded.
Result<std::string> pip_uninstall(const std::string& venv_dir, const std::string& package_name);

}  // namespace zv::runtime
