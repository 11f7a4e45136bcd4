#pragma once
// The program and environment of a backend service child.

#include <filesystem>
#include <optional>
#include <string>

#include "core/subprocess.hpp"

namespace zv::runtime {

// The `site-packages` folders of the installed add-on modules, joined with ":"; none when no
// module is installed.
std::optional<std::string> build_modules_pythonpath();

// The shipped server with "serve" when its file exists, else `<venv>/bin/python -m
// zelmorvin.main serve`; run in the workspace folder with the backend's environment. The
// streams are left to the caller.
SpawnOptions backend_command(const std::string& venv_dir, const std::filesystem::path& workspace);

}  // namespace zv::runtime
