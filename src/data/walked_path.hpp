#pragma once
// A path from outside, walked one name at a time on descriptors: each folder is opened in the
// one before without following a link, a link met on the way is read and its target walked on
// from there, and ".." is the parent of the folder opened, not of the text. What the walk
// reaches is what is judged and then written to; nothing is looked up by its name again.

#include <filesystem>
#include <string>
#include <vector>

#include "core/regular_file.hpp"
#include "core/unique_fd.hpp"

namespace zv::data {

struct WalkedPath {
  UniqueFd folder;                   // the deepest folder of the path that exists (O_PATH)
  std::filesystem::path real;        // its path, as the walk went down to it
  std::vector<std::string> missing;  // the folders below it that are not there yet
  std::string last;                  // a file's own name; empty for a folder
  bool kernel_tree = false;          // it led into /proc, /sys or /dev
  int error = 0;                     // a step that could not be taken (no permission, a loop)

  // `real`, the missing folders and the last name: the place the path names.
  std::filesystem::path place() const;
};

enum class PathKind {
  Folder,  // every name is a folder
  File,    // the last name is the file's; a path ending in "/", "." or ".." names a folder
};

// Walks an absolute path (one holding a NUL is an error, EINVAL). With PathKind::File and
// Links::Follow a link in the file's own place is walked too, so its target's folder and name are
// what the walk answers; with Links::Refuse the link's own name is. A name that is not there, or is
// no folder, begins the missing part; a ".." after it takes back the name before it, for a folder
// that is then never made.
WalkedPath walk_path(const std::filesystem::path& absolute, PathKind kind,
                     Links last_link = Links::Follow);

// Whether `path` names /proc, /sys or /dev or a place in them: what lies there changes with the
// process that asks (/proc/self/cwd, /dev/fd/3), or is no folder for files at all.
bool in_kernel_tree(const std::filesystem::path& path);

}  // namespace zv::data
