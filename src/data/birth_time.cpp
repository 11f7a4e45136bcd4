/*
 * Reads a file's birth time through statx, without following a final link.
 */
#include "data/birth_time.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace zv::data {

std::optional<int64_t> birth_time_ns(int dir_fd, const char* name) {
  struct statx sx;
  const int flags = AT_SYMLINK_NOFOLLOW | (*name == '\0' ? AT_EMPTY_PATH : 0);
  // A call that succeeds but leaves STATX_BTIME out of the mask also gives none.
  if (::statx(dir_fd, name, flags, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME)) {
    return std::nullopt;
  }
  return int64_t{sx.stx_btime.tv_sec} * 1'000'000'000 + sx.stx_btime.tv_nsec;
}

}  // namespace zv::data
