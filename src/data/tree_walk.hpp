#pragma once
// Walking a folder for the files to archive.

#include <filesystem>
#include <vector>

namespace zv::data {

namespace fs = std::filesystem;

// Regular files below `dir` (links to regular files included), depth first in the listing's
// order. A folder reached through a link is walked too, so a folder reached by two names yields
// its files under both; a link back to a folder on the path being walked is not followed, so
// loops cannot make the walk endless. FIFOs, sockets and devices are left out: reading one
// could block for ever. A folder that cannot be listed adds nothing.
std::vector<fs::path> collect_regular_files(const fs::path& dir);

}  // namespace zv::data
