#include "data/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/subprocess.hpp"
#include "core/utf8.hpp"

namespace zv::data {

namespace {

Error os_fail(int err) {
  return fail(os_error_text(err));
}

}  // namespace

Status write_all(int fd, std::string_view content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

Result<std::string> read_file(const fs::path& path) {
  // Opened without blocking so a FIFO cannot hang the caller; special files are refused.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return os_fail(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
    ::close(fd);
    return fail("not a regular file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return os_fail(err);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Result<std::string> read_utf8_file(const fs::path& path) {
  ZV_TRY(bytes, read_file(path));
  if (!is_valid_utf8(bytes)) return fail("stream did not contain valid UTF-8");
  return bytes;
}

Status write_file(const fs::path& path, std::string_view content, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return os_fail(errno);
  Status written = write_all(fd, content);
  if (::close(fd) != 0 && written) return os_fail(errno);
  return written;
}

Result<bool> write_new_file(const fs::path& path, std::string_view content, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return os_fail(errno);
  }
  Status written = write_all(fd, content);
  if (::close(fd) != 0 && written) written = os_fail(errno);
  if (!written) {
    ::unlink(path.c_str());  // the file is ours: leave no partial one behind
    return std::move(written).take_error();
  }
  return true;
}

Status append_file(const fs::path& path, std::string_view content, unsigned mode) {
  ZV_TRY(file, AppendFile::open(path, AppendFile::Mode::Create, mode));
  return file.write(content);
}

Result<AppendFile> AppendFile::open(const fs::path& path, Mode how, unsigned mode) {
  int flags = O_WRONLY | O_APPEND | O_CLOEXEC;
  if (how != Mode::Existing) flags |= O_CREAT;
  if (how == Mode::Truncate) flags |= O_TRUNC;
  int fd = ::open(path.c_str(), flags, mode);
  if (fd < 0) return os_fail(errno);
  return AppendFile(fd);
}

AppendFile::~AppendFile() {
  if (fd_ >= 0) ::close(fd_);
}

Status AppendFile::write(std::string_view record) {
  return write_all(fd_, record);
}

Status create_dirs(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return os_fail(ec.value());
  return {};
}

}  // namespace zv::data
