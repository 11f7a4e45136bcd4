#pragma once
// The one safe way to open a file: it never blocks on a FIFO or device, answers only regular
// files, can refuse a link in place of the file, and refuses a path holding a NUL byte (which
// the system would silently cut short). Errors report the system's reason ("No such file or
// directory (os error 2)"), for commands that pass it on to the user.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace zv {

enum class Links {
  Follow,  // a path the user chose: the file a link names is used
  Refuse,  // a file the program manages: a link in its place is an error, never followed
};

// State, configuration, `.env`, PID and heartbeat files hold a few kilobytes; one larger than
// this is damage or a trap (a link to /dev/zero), and reading it whole is refused.
inline constexpr uint64_t kSmallFileCap = 4u << 20;

struct ReadRules {
  uint64_t max_bytes = std::numeric_limits<uint64_t>::max();
  Links links = Links::Follow;
};

// `flags`: the access mode plus O_CREAT, O_APPEND, O_TRUNC or O_EXCL. A file is emptied only
// once it is known to be a regular file.
Result<UniqueFd> open_regular_file(const std::filesystem::path& path, int flags, Links links,
                                   unsigned mode = 0666);
// The same for `name` relative to the open folder `dir_fd` (AT_FDCWD: the working folder).
Result<UniqueFd> open_regular_file_at(int dir_fd, const std::string& name, int flags, Links links,
                                      unsigned mode = 0666);

// A path holding a NUL byte names something else than it says: refused.
Status check_path_text(const std::filesystem::path& path);

Result<std::string> read_file(const std::filesystem::path& path, const ReadRules& rules = {});
// The rest of an open file, refused beyond `max_bytes` (before reading when its size says so).
Result<std::string> read_open_file(int fd, uint64_t max_bytes);

}  // namespace zv
