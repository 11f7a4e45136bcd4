#pragma once
// Opening what lies below a folder held open, never through a link: each folder on the way and
// the file itself are opened relative to the one before with O_NOFOLLOW, so a link planted (or
// swapped in after a check) anywhere below the folder is refused, not followed. What a backup,
// the diagnostic bundle or a move reads, and every file of a workspace that a command reads or
// writes, is opened this way.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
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

// The same, making each missing folder on the way (mode 0777 less the umask) first.
Result<UniqueFd> make_dirs_below(int dir_fd, std::string_view relative);

// A regular file below `dir_fd` for reading; a FIFO or device is refused without blocking, and
// so is a link in the file's own place, wherever it points.
Result<UniqueFd> open_file_below(int dir_fd, std::string_view relative);
// Its whole content, refused beyond `max_bytes`.
Result<std::string> read_file_below(int dir_fd, std::string_view relative, uint64_t max_bytes);

// Calls `visit` with each name listed in the open folder `dir_fd` ("." and ".." aside), in the
// listing's order; a folder that cannot be listed, or whose listing breaks off, fails with the
// system's reason after the names listed.
Status for_each_name(int dir_fd, const std::function<void(const char* name)>& visit);

// Whether an open file is still the one (device, inode) that an earlier look found.
bool is_same_file(int fd, dev_t dev, ino_t ino);

}  // namespace zv::data
