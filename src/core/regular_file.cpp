#include "core/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/size_text.hpp"
#include "core/subprocess.hpp"

namespace zv {

namespace fs = std::filesystem;

namespace {

Error os_fail(int err) {
  return fail(os_error_text(err));
}

// Names the kind of a file that is not a regular one, for the refusal.
std::string kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a plain file";
}

Error not_regular(mode_t mode) {
  if (S_ISDIR(mode)) return os_fail(EISDIR);
  return fail("not a regular file (" + kind_of(mode) + ")");
}

// The reason an open failed, in the clearest words: a refused link or a FIFO without a reader
// reads better as what is at the path than as the system's code.
Error open_failure(int dir_fd, const char* name, int err, Links links) {
  struct stat st;
  if (err == ELOOP && links == Links::Refuse &&
      ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    return fail("refusing to follow a symbolic link");
  }
  if ((err == ENXIO || err == ENODEV) && ::fstatat(dir_fd, name, &st, 0) == 0)
    return not_regular(st.st_mode);
  return os_fail(err);
}

Error too_large(uint64_t max_bytes) {
  return fail("file too large (more than " + size_text(max_bytes) + ")");
}

}  // namespace

Status check_path_text(const fs::path& path) {
  if (path.native().find('\0') != std::string::npos) return fail("path contains a NUL byte");
  return {};
}

Result<UniqueFd> open_regular_file_at(int dir_fd, const std::string& name, int flags, Links links,
                                      unsigned mode) {
  ZV_CHECK(check_path_text(name));
  const bool truncate = (flags & O_TRUNC) != 0;
  // Opened without blocking, so a FIFO or device cannot hang the caller before it is refused.
  int open_flags = (flags & ~O_TRUNC) | O_NONBLOCK | O_CLOEXEC;
  if (links == Links::Refuse) open_flags |= O_NOFOLLOW;
  UniqueFd fd(::openat(dir_fd, name.c_str(), open_flags, mode));
  if (!fd) return open_failure(dir_fd, name.c_str(), errno, links);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return os_fail(errno);
  if (!S_ISREG(st.st_mode)) return not_regular(st.st_mode);
  if (::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0) {
    return os_fail(errno);
  }
  if (truncate && ::ftruncate(fd.get(), 0) != 0) return os_fail(errno);
  return fd;
}

Result<UniqueFd> open_regular_file(const fs::path& path, int flags, Links links, unsigned mode) {
  return open_regular_file_at(AT_FDCWD, path.native(), flags, links, mode);
}

Result<std::string> read_open_file(int fd, uint64_t max_bytes) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return os_fail(errno);
  if (static_cast<uint64_t>(st.st_size) > max_bytes) return too_large(max_bytes);
  std::string out;
  // One buffer of the file's size; files of the system (size 0) grow as they are read.
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_fail(errno);
    }
    if (n == 0) break;
    if (out.size() + static_cast<uint64_t>(n) > max_bytes) return too_large(max_bytes);
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

Result<std::string> read_file(const fs::path& path, const ReadRules& rules) {
  ZV_TRY(fd, open_regular_file(path, O_RDONLY, rules.links));
  return read_open_file(fd.get(), rules.max_bytes);
}

}  // namespace zv
