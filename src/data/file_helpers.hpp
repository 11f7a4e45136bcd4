#pragma once
// File helpers shared by every subsystem.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/result.hpp"
#include "data/file_io.hpp"

namespace zv::data {

namespace fs = std::filesystem;

// Reads a whole file as bytes; false when it cannot be read.
bool read_bytes(const fs::path& path, std::string& out, const ReadRules& rules = {});
// Reads a whole file that must be valid UTF-8.
bool read_text_strict(const fs::path& path, std::string& out, const ReadRules& rules = {});

// Text of a file: missing reads as empty, invalid UTF-8 is replaced.
std::string read_text_lossy(const fs::path& path, const ReadRules& rules = {});

// Removes a tree, repairing permissions when the plain removal fails.
Status force_remove_dir(const fs::path& path);

// Bytes of the regular files under a folder; 0 for anything that is not a folder. Each
// folder is visited once, so a link to an ancestor cannot make the walk endless.
uint64_t dir_size_bytes(const fs::path& path);

// Removes the temporary files of `path` ("<name>.tmp-<pid>-<n>", as `write_file_atomic` names
// them) whose writer is gone: its process no longer runs and nobody holds the lock a writer
// keeps on its temporary file until the rename. Any other file, and a temporary file a live
// writer may still own, stays.
void remove_orphaned_temp_files(const fs::path& path);

// Writes a file whole through a temporary file and a rename, so readers see the old or the new
// content, never half of one. The rename replaces whatever is at the path, a link included, so
// nothing is ever written through a link. `mode` applies to a newly created file (and to an
// existing one with ExistingMode::Replace). Temporary files of the same path that killed writers
// left behind are removed first.
Status write_file_atomic(const fs::path& path, std::string_view content, unsigned mode = 0644,
                         ExistingMode existing = ExistingMode::Keep);

}  // namespace zv::data
