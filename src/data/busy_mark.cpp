#include "data/busy_mark.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "core/regular_file.hpp"
#include "core/subprocess.hpp"
#include "data/owned_places.hpp"

namespace zv::data {

namespace {

Error mark_failed(const std::filesystem::path& file, const std::string& why) {
  return fail("mark " + lock_file_name(file.filename().native()) + " failed: " + why);
}

Result<UniqueFd> open_mark_file(const std::filesystem::path& file) {
  auto fd = open_regular_file_at(AT_FDCWD, lock_file_name(file.native()), O_RDWR | O_CREAT,
                                 Links::Refuse, 0600);
  if (!fd) return mark_failed(file, fd.error());
  return fd;
}

struct flock whole_file(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

}  // namespace

Result<BusyMark> BusyMark::hold(const std::filesystem::path& file) {
  ZV_TRY(fd, open_mark_file(file));
  // Looks only ask whether a write lock could be had: a read lock is granted at once.
  struct flock mark = whole_file(F_RDLCK);
  if (::fcntl(fd.get(), F_OFD_SETLK, &mark) != 0) return mark_failed(file, os_error_text(errno));
  return BusyMark(std::move(fd));
}

Result<bool> BusyMark::held(const std::filesystem::path& file) {
  // A mark never held has no file, and a look makes none.
  struct stat st;
  if (::lstat(lock_file_name(file.native()).c_str(), &st) != 0 && errno == ENOENT) return false;
  ZV_TRY(fd, open_mark_file(file));
  struct flock look = whole_file(F_WRLCK);
  if (::fcntl(fd.get(), F_OFD_GETLK, &look) != 0) return mark_failed(file, os_error_text(errno));
  return look.l_type != F_UNLCK;
}

}  // namespace zv::data
