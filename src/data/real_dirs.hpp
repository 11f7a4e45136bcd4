#pragma once
// Folders the program writes into below the data root are real folders. A link (or anything
// but a folder) in the place of one is refused, never followed: otherwise whatever the program
// writes there (wrappers, logs, whole workspaces, templates) would land wherever it points.

#include <filesystem>

#include "core/result.hpp"
#include "data/root_lease.hpp"

namespace zv::data {

namespace fs = std::filesystem;

enum class MissingDirs {
  Create,  // missing folders are made (the base with its parents, then each one checked)
  Allow,   // only folders already there are checked
};

// `base` joined with `relative`, once every folder on the way below `base` has been checked with
// `lstat`. `base` itself may be reached through a link (a data root on another disk is the
// user's choice); `relative` holds plain names, no "..".
Result<fs::path> real_dir_below(const fs::path& base, const fs::path& relative,
                                MissingDirs missing = MissingDirs::Create);

// A folder below the data root for a writer: the root lease is held as long as this lives, so
// a move of the root waits until the writer is done with the folder.
class RootDir {
 public:
  RootDir(RootLease lease, fs::path path) : lease_(std::move(lease)), path_(std::move(path)) {}
  const fs::path& path() const { return path_; }
  operator const fs::path&() const { return path_; }
  fs::path operator/(const fs::path& name) const { return path_ / name; }

 private:
  RootLease lease_;
  fs::path path_;
};

// The same below the data root in use, taking the root lease first.
Result<RootDir> real_dir_under_root(const fs::path& relative,
                                    MissingDirs missing = MissingDirs::Create);

}  // namespace zv::data
