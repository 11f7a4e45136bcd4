#include "data/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "core/subprocess.hpp"
#include "data/file_io.hpp"

namespace zv::data {

Result<FileLock> FileLock::acquire(const std::filesystem::path& file, Mode mode) {
  std::filesystem::path lock_path = file;
  lock_path += ".lock";
  auto fd = open_regular_file(lock_path, O_RDWR | O_CREAT, Links::Refuse, 0600);
  if (!fd) return fail("lock " + lock_path.filename().string() + " failed: " + fd.error());
  while (::flock(fd->get(), mode == Mode::Shared ? LOCK_SH : LOCK_EX) != 0) {
    if (errno != EINTR) {
      return fail("lock " + lock_path.filename().string() + " failed: " + os_error_text(errno));
    }
  }
  return FileLock(std::move(*fd));
}

}  // namespace zv::data
