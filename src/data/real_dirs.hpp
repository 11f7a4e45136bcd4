#pragma once
// Folders the program writes into below the data root are real folders. A link (or anything
// but a folder) in the place of one is refused, never followed: otherwise whatever the program
// writes there (wrappers, logs, whole workspaces, templates) would land wherever it points.

#include <filesystem>

#include "core/result.hpp"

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

// The same below the data root in effect.
Result<fs::path> real_dir_under_root(const fs::path& relative,
                                     MissingDirs missing = MissingDirs::Create);

}  // namespace zv::data
