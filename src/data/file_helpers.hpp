#pragma once
// File helpers shared by every subsystem.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/result.hpp"
#include "data/file_io.hpp"
#include "data/temp_file.hpp"

namespace zv::data {

namespace fs = std::filesystem;

// Reads a whole file as bytes; false when it cannot be read.
bool read_bytes(const fs::path& path, std::string& out, const ReadRules& rules = {});
// Reads a whole file that must be valid UTF-8.
bool read_text_strict(const fs::path& path, std::string& out, const ReadRules& rules = {});

// Text of a file: missing reads as empty, invalid UTF-8 is replaced.
std::string read_text_lossy(const fs::path& path, const ReadRules& rules = {});

// Bytes of the regular files under a folder; 0 for anything that is not a folder. Each
// folder is visited once, so a link to an ancestor cannot make the walk endless.
uint64_t dir_size_bytes(const fs::path& path);

// The mode a plain create gives a new file: 0666 less this process's umask, read without
// changing it (umask(2) would, for every thread); 0644 when /proc cannot tell.
unsigned new_file_mode();

// Writes a file whole through a temporary file (temp_file.hpp) and a rename, so readers see the
// old or the new content, never half of one. The rename replaces whatever is at the path, a link
// included, so nothing is ever written through a link. `mode` applies to a newly created file
// (and to an existing one with ExistingMode::Replace). Temporary files that killed writers left
// in the folder are removed first.
Status write_file_atomic(const fs::path& path, std::string_view content, unsigned mode = 0644,
                         ExistingMode existing = ExistingMode::Keep);
// The same for the file `name` in the open folder `dir_fd`.
Status write_file_atomic_at(int dir_fd, const std::string& name, std::string_view content,
                            unsigned mode = 0644, ExistingMode existing = ExistingMode::Keep);
// The first half of that: `content` on disk in a temporary file beside `name`, with the mode the
// file will have. Renamed to `name` it is in place; dropped, nothing has changed. For a writer
// that must know every file can be written before it changes any.
Result<TempFile> staged_file_at(int dir_fd, const std::string& name, std::string_view content,
                                unsigned mode = 0644, ExistingMode existing = ExistingMode::Keep);

}  // namespace zv::data
