#include "data/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "core/subprocess.hpp"
#include "data/file_io.hpp"

namespace zv::data {

Result<FileLock> FileLock::acquire(const std::filesystem::path& file, Mode mode) {
  return acquire_at(AT_FDCWD, file.native(), mode);
}

Result<FileLock> FileLock::acquire_at(int dir_fd, const std::string& name, Mode mode) {
  const std::string lock_name = name + ".lock";
  auto failed = [&](const std::string& why) {
    return fail("lock " + std::filesystem::path(lock_name).filename().string() + " failed: " + why);
  };
  auto fd = open_regular_file_at(dir_fd, lock_name, O_RDWR | O_CREAT, Links::Refuse, 0600);
  if (!fd) return failed(fd.error());
  while (::flock(fd->get(), mode == Mode::Shared ? LOCK_SH : LOCK_EX) != 0) {
    if (errno != EINTR) return failed(os_error_text(errno));
  }
  return FileLock(std::move(*fd));
}

}  // namespace zv::data
