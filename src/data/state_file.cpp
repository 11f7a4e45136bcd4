/*
 * Reads, writes and updates the application state file. Loading reads at most kSmallFileCap bytes
 * without following a link, parses with duplicate keys refused, and maps the result onto
 * AppStateFile through typed readers; a file that is malformed or not UTF-8 becomes the empty
 * state. Writing holds the root lease, serialises within the same cap, moves aside a file on disk
 * that would not parse, then replaces the file atomically. update_state_file takes the root lease,
 * then STATE_FILE_LOCK, then the file lock, and only then loads, changes and writes.
 */
#include "data/state_file.hpp"

#include <iostream>
#include <set>
#include <stdexcept>

#include "core/subprocess.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/file_helpers.hpp"
#include "data/file_lock.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"
#include "data/root_lease.hpp"
#include "data/strict_json.hpp"
#include "data/unix_time.hpp"

namespace zv::data {

// Timed so that update_state_file can give up after its wait instead of blocking for good.
std::timed_mutex STATE_FILE_LOCK;

namespace {

// Thrown by the typed readers with the offending key as its message. parse_state catches it, so
// one bad field fails the whole file.
struct Malformed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

fs::path state_path() {
  return zelmorvin_root_dir() / kStateFileName;
}

// An absent key and an explicit null both give none. Any other type throws, so a wrong type is
// never silently dropped.
std::optional<std::string> opt_string(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw Malformed(key);
  return it->get<std::string>();
}

std::optional<bool> opt_bool(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) throw Malformed(key);
  return it->get<bool>();
}

// Unlike the optional readers, a null value here throws just as a missing key does.
std::string required_string(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) throw Malformed(key);
  return it->get<std::string>();
}

AppStateFile state_from_json(const Json& j) {
  if (!j.is_object()) throw Malformed("top level");
  AppStateFile s;
  // A file without configVersion counts as version 1. The default-constructed state, used for a
  // missing file, stays at 0.
  s.config_version = 1;
  if (auto it = j.find("configVersion"); it != j.end()) {
    // A negative number is not unsigned and 4294967296 exceeds UINT32_MAX; both make the file
    // malformed.
    if (!it->is_number_unsigned() || it->get<uint64_t>() > UINT32_MAX) {
      throw Malformed("configVersion");
    }
    s.config_version = static_cast<uint32_t>(it->get<uint64_t>());
  }
  s.current_workspace_id = opt_string(j, "currentWorkspaceId");
  if (auto it = j.find("workspaces"); it != j.end()) {
    if (!it->is_array()) throw Malformed("workspaces");
    for (const Json& w : *it) {
      if (!w.is_object()) throw Malformed("workspace");
      // Keys other than id and name are ignored. Repeated ids are kept as they come.
      s.workspaces.push_back({required_string(w, "id"), required_string(w, "name")});
    }
  }
  s.auto_start_backend = opt_bool(j, "autoStartBackend");
  s.last_installed_version = opt_string(j, "lastInstalledVersion");
  s.install_mode = opt_string(j, "installMode");
  s.auto_update = opt_bool(j, "autoUpdate");
  return s;
}

// An empty optional becomes JSON null, which the readers above read back as absent, so to_json
// output parses to the same state.
Json opt_json(const auto& v) {
  return v ? Json(*v) : Json(nullptr);
}

Result<std::optional<std::string>> read_state_bytes(const fs::path& path) {
  // Refuses a link in the file's place and any file over kSmallFileCap.
  auto bytes = read_file_if_present(path, {.max_bytes = kSmallFileCap, .links = Links::Refuse});
  if (!bytes) return fail("read state.json failed: " + bytes.error());
  return bytes;
}

// Moves an existing state file that would not read back aside; an empty one holds nothing to
// keep. One that cannot be read at all is an error: writing over it would lose what it holds.
Status keep_unreadable_aside(const fs::path& path) {
  ZV_TRY(read, read_state_bytes(path));
  // A missing file, or one holding only whitespace, is left where it is and overwritten.
  if (!read || trim_unicode(*read).empty()) return {};
  const std::string& bytes = *read;
  // A file that parses stays in place, since the new write replaces it anyway.
  if (is_valid_utf8(bytes) && parse_state(bytes)) return {};
  std::string base = path.string() + ".unreadable-" + std::to_string(unix_seconds());
  fs::path aside = base;
  std::error_code ec;
  // If `<base>` is taken, `<base>-1`, `<base>-2` and so on are tried. symlink_status counts a
  // dangling link as taken.
  for (int n = 1; fs::exists(fs::symlink_status(aside, ec)); ++n) {
    aside = base + "-" + std::to_string(n);
  }
  fs::rename(path, aside, ec);
  // A failed rename is only reported. The status returned stays success.
  if (ec) {
    std::cerr << "Warning: could not keep unreadable state.json aside: "
              << os_error_text(ec.value()) << "\n";
  } else {
    std::cerr << "Unreadable state.json kept as " << aside.filename().string() << "\n";
  }
  return {};
}

}  // namespace

std::optional<AppStateFile> parse_state(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed) return std::nullopt;
  try {
    // Exceptions from the JSON accessors are caught here as well as Malformed.
    return state_from_json(*parsed);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Json to_json(const AppStateFile& s) {
  Json workspaces = Json::array();
  for (const auto& w : s.workspaces) workspaces.push_back({{"id", w.id}, {"name", w.name}});
  Json j;
  j["configVersion"] = s.config_version;
  j["currentWorkspaceId"] = opt_json(s.current_workspace_id);
  j["workspaces"] = std::move(workspaces);
  j["autoStartBackend"] = opt_json(s.auto_start_backend);
  j["lastInstalledVersion"] = opt_json(s.last_installed_version);
  j["installMode"] = opt_json(s.install_mode);
  j["autoUpdate"] = opt_json(s.auto_update);
  return j;
}

Result<AppStateFile> load_state_file() {
  ZV_TRY(read, read_state_bytes(state_path()));
  if (!read || !is_valid_utf8(*read)) return AppStateFile{};
  return parse_state(*read).value_or(AppStateFile{});
}

AppStateFile read_state_file() {
  auto state = load_state_file();
  if (!state) {
    std::cerr << state.error() << "\n";
    return {};
  }
  return std::move(*state);
}

Status write_state_file(const AppStateFile& state) {
  ZV_TRY(lease, RootLease::for_writer());
  fs::path path = state_path();
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return fail("create_dir_all failed: " + os_error_text(ec.value()));
  // Names come from the page: a state its own reader would refuse is not written.
  auto text = to_pretty(to_json(state), kSmallFileCap);
  if (!text) return fail("serialize failed: " + text.error());
  // keep_unreadable_aside reads the file again. A read error there fails the write before the file
  // is replaced.
  ZV_CHECK(keep_unreadable_aside(path));
  if (auto st = write_file_atomic(path, *text); !st)
    return fail("write state.json failed: " + st.error());
  return {};
}

Status update_state_file(const std::function<Status(AppStateFile&)>& change,
                         std::chrono::milliseconds wait) {
  // Held from before the root is resolved until the write is done, so a move of the root
  // cannot copy the folder and remove it under this write.
  ZV_TRY(lease, RootLease::for_writer(wait));
  fs::path path = state_path();
  if (auto made = create_dirs(path.parent_path()); !made) {
    return fail("create_dir_all failed: " + made.error());
  }
  // Both waits are bounded: a holder that never lets go fails this update, not the program.
  std::unique_lock guard(STATE_FILE_LOCK, wait);
  if (!guard) {
    return fail(
        "state lock failed: another update of state.json is still running; try again "
        "later");
  }
  auto lock = FileLock::acquire(path, FileLock::Mode::Exclusive, wait);
  if (!lock) return fail("state lock failed: " + lock.error());
  // Loaded only under both locks, so `change` sees the latest state written by any other updater.
  ZV_TRY(state, load_state_file());
  // An error from `change` returns before anything is written.
  ZV_CHECK(change(state));
  return write_state_file(state);
}

std::optional<std::string> get_current_workspace_id() {
  // Goes through read_state_file, so a read error gives none after being reported.
  return read_state_file().current_workspace_id;
}

}  // namespace zv::data
