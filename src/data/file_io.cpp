/*
 * Wrappers over open, write, close and lstat that report failures as the system's text through
 * os_fail. write_all is the write loop shared by write_file, write_new_file and AppendFile::write.
 * AppendFile keeps its descriptor open with O_APPEND, so each record lands at the file's current
 * end.
 */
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
    // write may take fewer bytes than asked, so each pass resumes at `done`. An interrupted call
    // is retried.
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

Result<std::optional<std::string>> read_file_if_present(const fs::path& path,
                                                        const ReadRules& rules) {
  struct stat st;
  // Only a path that passes the check and that lstat reports missing reads as none. Because lstat
  // does not follow links, a dangling link counts as present. Any other failure falls through to
  // read_file, which reports its own error.
  if (check_path_text(path) && ::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
    return std::optional<std::string>();
  }
  ZV_TRY(bytes, read_file(path, rules));
  return std::optional<std::string>(std::move(bytes));
}

Result<std::string> read_utf8_file(const fs::path& path, const ReadRules& rules) {
  ZV_TRY(bytes, read_file(path, rules));
  if (!is_valid_utf8(bytes)) return fail("stream did not contain valid UTF-8");
  return bytes;
}

Status write_file(const fs::path& path, std::string_view content, unsigned mode, Links links,
                  ExistingMode existing) {
  // O_TRUNC empties an existing file before it is written.
  ZV_TRY(fd, open_regular_file(path, O_WRONLY | O_CREAT | O_TRUNC, links, mode));
  // Only the file just opened changes its mode, whatever the path names by now.
  if (existing == ExistingMode::Replace && ::fchmod(fd.get(), mode) != 0) return os_fail(errno);
  ZV_CHECK(write_all(fd.get(), content));
  // A failed close is reported as the write's failure.
  if (!fd.close()) return os_fail(errno);
  return {};
}

Result<bool> write_new_file(const fs::path& path, std::string_view content, unsigned mode) {
  ZV_CHECK(check_path_text(path));
  // O_EXCL makes the open fail on anything at the path, and EEXIST becomes false.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd) {
    if (errno == EEXIST) return false;
    return os_fail(errno);
  }
  Status written = write_all(fd.get(), content);
  // A close error replaces only a successful write; an earlier write error is kept.
  if (!fd.close() && written) written = os_fail(errno);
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
  // AT_FDCWD resolves a relative path from the working folder.
  return open_at(AT_FDCWD, path.native(), how, mode);
}

Result<AppendFile> AppendFile::open_at(int dir_fd, const std::string& name, Mode how,
                                       unsigned mode) {
  int flags = O_WRONLY | O_APPEND;
  // Existing leaves out O_CREAT, so a missing file fails. Truncate alone adds O_TRUNC.
  if (how != Mode::Existing) flags |= O_CREAT;
  if (how == Mode::Truncate) flags |= O_TRUNC;
  ZV_TRY(fd, open_regular_file_at(dir_fd, name, flags, Links::Refuse, mode));
  return AppendFile(std::move(fd));
}

Status AppendFile::write(std::string_view record) {
  return write_all(fd_.get(), record);
}

Status create_dirs(const fs::path& path) {
  ZV_CHECK(check_path_text(path));
  std::error_code ec;
  // A folder that already exists is no error.
  fs::create_directories(path, ec);
  // The error code's value is passed on as an errno to get the system's text.
  if (ec) return os_fail(ec.value());
  return {};
}

}  // namespace zv::data
