/*
 * Asks statvfs, by path or by open descriptor, how many bytes an unprivileged user can still
 * write.
 */
#include "data/free_space.hpp"

#include <sys/statvfs.h>

#include <cerrno>

#include "core/subprocess.hpp"

namespace zv::data {

Result<uint64_t> free_space_bytes(const std::filesystem::path& path) {
  struct statvfs st;
  if (::statvfs(path.c_str(), &st) != 0) return fail(os_error_text(errno));
  // f_bavail counts blocks free to unprivileged users, in units of f_frsize: 1000 blocks of 4096
  // bytes give 4096000.
  return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

Result<uint64_t> free_space_bytes(int fd) {
  struct statvfs st;
  if (::fstatvfs(fd, &st) != 0) return fail(os_error_text(errno));
  return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

}  // namespace zv::data
