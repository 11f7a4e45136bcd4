#pragma once
// Where the data root is and the fixed places inside it. Nothing is cached: every call resolves
// the root anew, so a changed environment or root_config.json applies to the next path.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace zv::data {

namespace fs = std::filesystem;

struct RootConfig {
  std::optional<std::string> custom_root;
};

fs::path default_root_dir();
fs::path root_config_path();
// A missing file is the default configuration; one that cannot be read is an error, so a
// writer never replaces it with the default.
Result<RootConfig> load_root_config();
// For readers: any failure reads as the default configuration (and is reported).
RootConfig read_root_config();
fs::path zelmorvin_root_dir();
// The root ZELMORVIN_ROOT names, when it is set and an acceptable root (else a warning on
// standard error when asked for, and none).
std::optional<fs::path> environment_root(bool warn_when_refused = false);
// The root the application uses without ZELMORVIN_ROOT for the home folder `home`.
fs::path root_dir_for_home(const fs::path& home);
// Every data root the program knows of: the root in use, the default root, the root recorded in
// root_config.json and the one ZELMORVIN_ROOT names, the last two also where they are refused
// (what lies there may still be the data of an earlier run). Absolute paths only.
std::vector<fs::path> known_data_roots();
fs::path workspaces_dir();
fs::path workspace_dir(const std::string& id);
fs::path modules_dir();
fs::path setup_logs_dir();
fs::path run_dir();
fs::path venv_dir();
// The shipped backend folder (`zelmorvin-server` and its `_internal` runtime).
fs::path bundled_backend_dir();

// The workspace folder for an id that the page sent: the id must satisfy the workspace id rules,
// so no id can lead outside `<root>/workspaces`, and the folder, when present, must be a real
// folder (not a link to somewhere else).
Result<fs::path> checked_workspace_dir(const std::string& id);

// A checked workspace: the id as the rules leave it (trimmed) and its folder. Whatever is named
// after the id (run files, the managed child) takes this id, never the one the page sent.
struct CheckedWorkspace {
  std::string id;
  fs::path dir;
};
Result<CheckedWorkspace> checked_workspace(const std::string& id);

// A virtual-environment folder from the page must be `<root>/venv`: the page cannot choose which
// interpreter runs.
Result<fs::path> checked_venv_dir(const std::string& venv_dir);

}  // namespace zv::data
