#pragma once
// The check every clean-up makes before it removes a folder of a data root (the move's clean-up,
// the old-environment clean-up and the reset): a folder that is, or holds, a data root the
// program knows (known_data_roots) holds the user's data wherever it lies, and stays. Each call
// walks the known roots anew; a removal that asks about every folder of a tree takes
// KnownRootLineage (owned_identity.hpp) once and asks it instead.

#include <sys/stat.h>

#include <filesystem>

#include "core/result.hpp"

namespace zv::data {

// Refuses, saying which root it keeps, when `entry` (the status of an entry taken as it is, so
// a link is no folder) is a folder that is, or holds, a known data root.
Status refuse_removing_a_known_root(const struct stat& entry);

// The same for the entry `name` of the open folder `dir_fd`; a missing entry holds nothing.
Status refuse_removing_a_known_root(int dir_fd, const char* name);

}  // namespace zv::data
