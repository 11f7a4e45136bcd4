#pragma once
// Moving the data root: the preflight that measures a move, the move itself, and the tree copy
// behind it.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace zv::data {

namespace fs = std::filesystem;

struct MoveReport;  // root_move_journal.hpp

struct MigrateEntry {
  std::string name;
  double size_mb = 0;
  bool exists_at_target = false;
  bool is_dir = false;
};

struct MigratePreflightInfo {
  std::string source_path;
  double source_size_mb = 0;
  std::string target_path;
  double target_free_mb = 0;
  std::vector<MigrateEntry> entries;
  bool can_migrate = false;
  std::string reason;
};

void to_json(Json& j, const MigrateEntry& e);
void to_json(Json& j, const MigratePreflightInfo& info);

// Serialises changes of the recorded data root.
std::mutex& root_config_lock();

// Free MiB on the volume of `target` (of the nearest folder above it that is there, when it is
// not there yet); 0 when unknown.
double free_space_mb(const fs::path& target);

// Refuses, with a message for the user, while something outside this call still writes into
// the data root `root` (a running backend): what it wrote after the copy would be lost.
using RootInUseCheck = std::function<Status(const fs::path& root)>;

// Reads only. `free_space` is the volume probe (replaceable for tests). What the move would
// refuse at once (`in_use` as it asks it), or when it makes the new root, is the answer's reason,
// with the measures.
Result<MigratePreflightInfo> preflight_migrate_root(
    const std::string& target_path,
    const std::function<double(const fs::path&)>& free_space = free_space_mb,
    const RootInUseCheck& in_use = {});

// Copies a folder whole: regular files (contents and permission bits) and folders, each folder
// once, links as links (never followed), FIFOs and sockets as new ones. A tree past the walk's
// entry budget, or holding more bytes than the destination has free, fails before anything is
// copied; a file that cannot be read or copied, or a device, fails the copy.
Status copy_dir_recursive(const fs::path& source, const fs::path& destination);

// Told each step a move reaches ("made staging" once its staging folder is there, "copied NAME",
// "naming NAME" as the journal is about to name an item it places, "placed NAME", "recorded"),
// so a test can end the process there.
using MoveProbe = std::function<void(const std::string& step)>;

// Records a new data root (or clears it when `path` is absent or blank), copying the current
// root's items there first when `migrate` is true; answers the new root information with what
// it removed ("removed": paths) and what it left where it was ("kept": path and reason). All or
// nothing: the new root is recorded only once every item was copied whole, and only then are
// the old items removed (root_move_journal.hpp). Refused at once, before anything waits, while
// `in_use` finds the current root in use, long work runs on it, or ZELMORVIN_ROOT names it.
// `settled` is told what settling an earlier move that ended part way did, before this one goes
// on (its `moved_from`: the root that move left, where it was finished).
Result<Json> set_custom_root_dir(const std::optional<std::string>& path, bool migrate,
                                 const RootInUseCheck& in_use = {}, const MoveProbe& reached = {},
                                 const std::function<void(const MoveReport&)>& settled = {});

}  // namespace zv::data
