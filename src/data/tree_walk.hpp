#pragma once
// Walking a folder for the files to archive.

#include <filesystem>
#include <vector>

namespace zv::data {

namespace fs = std::filesystem;

// Regular files below `dir` (links to regular files included), depth first in the listing's
// order. A folder reached through a link is walked too, but each folder only once, so links
// that form a cycle cannot make the walk endless. FIFOs, sockets and devices are left out:
// reading one could block for ever. A folder that cannot be listed adds nothing.
std::vector<fs::path> collect_regular_files(const fs::path& dir);

}  // namespace zv::data
