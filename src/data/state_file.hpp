#pragma once
// The application state file `<root>/state.json`: its model, tolerant reader and writer.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "data/file_lock.hpp"

namespace zv::data {

struct WorkspaceMeta {
  std::string id;
  std::string name;
};

struct AppStateFile {
  uint32_t config_version = 0;
  std::optional<std::string> current_workspace_id;
  std::vector<WorkspaceMeta> workspaces;
  std::optional<bool> auto_start_backend;
  std::optional<std::string> last_installed_version;
  std::optional<std::string> install_mode;
  std::optional<bool> auto_update;
};

// Serialises read-modify-write of state.json by workspace creation and switching; waited for
// no longer than any other lock (kLockWait).
extern std::timed_mutex STATE_FILE_LOCK;

// Parses the file's text; none when it does not follow the format (wrong types, duplicate
// keys, a workspace without id or name, a top level that is not an object).
std::optional<AppStateFile> parse_state(std::string_view text);
Json to_json(const AppStateFile& state);

// A missing or malformed file reads as the empty state (version 0); a file that cannot be read
// at all (no permission, not a regular file, too large) is an error.
Result<AppStateFile> load_state_file();
// For readers only: a file that cannot be read counts as the empty state too (and is reported).
AppStateFile read_state_file();

// Writes all seven keys atomically. A file on disk that cannot be read as state is first kept
// aside as `state.json.unreadable-<unix seconds>`, so a rewrite never destroys it; one that
// cannot be read at all fails the write and stays as it is.
Status write_state_file(const AppStateFile& state);

// Read, change and write under STATE_FILE_LOCK and an advisory lock shared with other
// processes, so no writer's update is lost. A read error fails the update, writing nothing;
// so do an error of `change` and a lock still held elsewhere after `wait` ("state lock
// failed: ...").
Status update_state_file(const std::function<Status(AppStateFile&)>& change,
                         std::chrono::milliseconds wait = kLockWait);

std::optional<std::string> get_current_workspace_id();

}  // namespace zv::data
