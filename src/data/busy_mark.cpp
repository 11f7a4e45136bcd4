#include "data/busy_mark.hpp"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "core/regular_file.hpp"
#include "core/subprocess.hpp"
#include "data/owned_places.hpp"

namespace zv::data {

namespace {

Result<UniqueFd> open_mark_file(const std::filesystem::path& file) {
  const std::string name = file.native() + std::string(kLockSuffix);
  auto fd = open_regular_file_at(AT_FDCWD, name, O_RDWR | O_CREAT, Links::Refuse, 0600);
  if (!fd)
    return fail("mark " + file.filename().string() + std::string(kLockSuffix) +
                " failed: " + fd.error());
  return fd;
}

struct flock whole_file(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

Error mark_failed(const std::filesystem::path& file, int err) {
  return fail("mark " + file.filename().string() + std::string(kLockSuffix) +
              " failed: " + os_error_text(err));
}

}  // namespace

Result<BusyMark> BusyMark::hold(const std::filesystem::path& file) {
  ZV_TRY(fd, open_mark_file(file));
  // Looks only ask whether a write lock could be had: a read lock is granted at once.
  struct flock mark = whole_file(F_RDLCK);
  if (::fcntl(fd.get(), F_OFD_SETLK, &mark) != 0) return mark_failed(file, errno);
  return BusyMark(std::move(fd));
}

Result<bool> BusyMark::held(const std::filesystem::path& file) {
  ZV_TRY(fd, open_mark_file(file));
  struct flock look = whole_file(F_WRLCK);
  if (::fcntl(fd.get(), F_OFD_GETLK, &look) != 0) return mark_failed(file, errno);
  return look.l_type != F_UNLCK;
}

}  // namespace zv::data
