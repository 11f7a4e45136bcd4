#pragma once
// Opening what lies below a folder held open, never through a link: each folder on the way and
// the file itself are opened relative to the one before with O_NOFOLLOW, so a link planted (or
// swapped in after a check) anywhere below the folder is refused, not followed. What a backup,
// the diagnostic bundle or a move reads is opened this way.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/regular_file.hpp"
#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace zv::data {

// A relative path ("/" between plain names) split at its last "/": the folders on the way
// (empty for none) and the last name ("a/b/c" -> "a/b", "c").
struct FolderAndName {
  std::string_view folder;
  std::string_view name;
};
FolderAndName split_last_name(std::string_view relative);

// A folder by its path. With Links::Follow a link in its own place is followed (a data root on
// another disk is the user's choice); the folders above it are not checked.
Result<UniqueFd> open_dir(const std::filesystem::path& path, Links links);

// The folder `relative` below the open folder `dir_fd` ("/" between plain names; empty: a new
// descriptor of `dir_fd` itself).
Result<UniqueFd> open_dir_below(int dir_fd, std::string_view relative);

// A regular file below `dir_fd` for reading; a FIFO or device is refused without blocking.
Result<UniqueFd> open_file_below(int dir_fd, std::string_view relative);

// Whether an open file is still the one (device, inode) that an earlier look found.
bool is_same_file(int fd, dev_t dev, ino_t ino);

}  // namespace zv::data
