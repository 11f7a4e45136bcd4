#pragma once
// A workspace folder held open, for commands that read or write below it without following a
// link at the moment they open anything.

#include <filesystem>

#include "core/result.hpp"
#include "core/unique_fd.hpp"
#include "data/real_dirs.hpp"

namespace zv::data {

// The workspace folder `dir` (as `checked_workspace_dir` answers it), opened from the data root
// without following a link below the root. With MissingDirs::Create the data root and the
// missing folders below it are made first.
Result<UniqueFd> open_workspace_folder(const std::filesystem::path& dir, MissingDirs missing);

}  // namespace zv::data
