#pragma once
// The one walk of a folder tree behind backups, the diagnostic bundle and the data-root copy.
//
// Each folder (device, inode) is entered once, under its real name: links to folders are never
// followed. A link to a folder inside the tree names a folder the walk reaches under its own
// name anyway, and one that leads out of the tree (to the home folder, to "/") must not carry
// the walk there. So a ladder of links, a loop or a bind mount of an ancestor costs no more than
// the folders themselves. Past a budget of entries the walk fails instead of going on.
//
// The walk holds each folder open while it lists it and enters a subfolder relative to it, never
// through a link; a file it found is opened the same way (`open_walked_file`), and only while
// it is still the file the walk examined. So a link swapped in after the walk looked carries
// nothing from outside into what the walk's users copy.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace zv::data {

namespace fs = std::filesystem;

// Far more entries than a workspace or a data root holds, far fewer than would exhaust memory.
inline constexpr uint64_t kWalkEntryBudget = 1'000'000;

struct WalkEntry {
  enum class Kind {
    Dir,      // a real folder (the walked folder itself comes first, with an empty `relative`)
    File,     // a regular file, or a link to one inside the tree when links to files are taken
    Skipped,  // a link not taken, a FIFO, socket or device, an entry that cannot be examined
  };
  fs::path path;         // the walked folder joined with `relative`
  std::string relative;  // the path below the walked folder, "/" between components
  Kind kind = Kind::Skipped;
  uint64_t size = 0;     // a file's size in bytes
  int64_t mtime_ns = 0;  // a file's modification time
  dev_t dev = 0;         // a file's identity (for a link: its target's)
  ino_t ino = 0;
  // A folder that could not be listed, or whose listing broke off (then given once more, as
  // Skipped, after what was listed): the system's error number.
  int list_error = 0;
  // A file reached through a link: its target's real path below the walked folder.
  std::string link_target;
};

struct WalkRules {
  // A folder below the walked one for which this answers false is neither listed nor entered;
  // none: every folder is.
  std::function<bool(std::string_view relative)> enter;
  // Whether a link to a regular file inside the walked folder counts as that file; a link that
  // leads out of the tree never does.
  bool files_through_links = true;
  uint64_t max_entries = kWalkEntryBudget;
};

// Where the walk stands while a visitor runs: the walked folder and the folder holding the
// entry, both open.
struct WalkPlace {
  int root_fd = -1;
  int dir_fd = -1;
};

using WalkVisitor = std::function<Status(const WalkEntry&, const WalkPlace&)>;

// Calls `visit` for each entry: folders in pre-order (a folder before its contents), entries in
// the listing's order; the first error `visit` answers ends the walk with it. Fails when the
// tree holds more than `max_entries` entries, as soon as the walk meets one more, so a refusal
// costs no more than counting. A missing folder yields nothing; a link in the folder's own
// place is followed (`dir`) or given open (`dir_fd`, borrowed).
Status visit_tree(const fs::path& dir, const WalkRules& rules, const WalkVisitor& visit);
Status visit_tree(int dir_fd, const fs::path& dir, const WalkRules& rules,
                  const WalkVisitor& visit);

// Opens a file entry for reading, never through a link: from the folder the walk listed, or
// for a link to a file inside the tree along its target's real path from the walked folder.
// Refused when the file is no longer the one the walk examined.
Result<UniqueFd> open_walked_file(const WalkEntry& entry, const WalkPlace& place);
// The same after the walk, from the walked folder (open) alone.
Result<UniqueFd> open_walked_file(const WalkEntry& entry, int root_fd);

// The whole walk as a list.
Result<std::vector<WalkEntry>> walk_tree(const fs::path& dir, const WalkRules& rules = {});

// The regular files of a walk with the default rules, in walk order.
Result<std::vector<fs::path>> collect_regular_files(const fs::path& dir);

}  // namespace zv::data
