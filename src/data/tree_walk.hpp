#pragma once
// The one walk of a folder tree behind backups, the diagnostic bundle and the data-root copy.
//
// Each folder (device, inode) is entered once, under its real name: links to folders are never
// followed. A link to a folder inside the tree names a folder the walk reaches under its own
// name anyway, and one that leads out of the tree (to the home folder, to "/") must not carry
// the walk there. So a ladder of links, a loop or a bind mount of an ancestor costs no more than
// the folders themselves. Past a budget of entries the walk fails instead of eating memory.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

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
  uint64_t size = 0;  // a file's size in bytes
  dev_t dev = 0;      // a file's identity (for a link: its target's)
  ino_t ino = 0;
  int list_error = 0;  // a folder that could not be listed: the system's error number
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

// Folders in pre-order (a folder before its contents), entries in the listing's order. Fails
// only when the tree holds more than `max_entries` entries. A missing folder yields nothing.
Result<std::vector<WalkEntry>> walk_tree(const fs::path& dir, const WalkRules& rules = {});

// The regular files of a walk with the default rules, in walk order.
Result<std::vector<fs::path>> collect_regular_files(const fs::path& dir);

}  // namespace zv::data
