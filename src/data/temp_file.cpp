#include "data/temp_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>
#include <utility>

#include "core/subprocess.hpp"
#include "data/open_below.hpp"
#include "data/writer_mark.hpp"

namespace zv::data {

namespace {

constexpr std::string_view kPrefix = ".zv-tmp-";

Error os_fail(int err) {
  return fail(os_error_text(err));
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether `name` is a temporary file's ("<writer mark>-<digits>") whose writer is gone.
bool dead_writers_name(std::string_view name) {
  if (!name.starts_with(kPrefix)) return false;
  auto mark = read_writer_mark(name.substr(kPrefix.size()));
  return mark && all_digits(mark->second) && !writer_runs(mark->first);
}

std::string new_temp_name() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return std::string(kPrefix) + own_writer_mark() + std::to_string(rng() % 1000000000);
}

}  // namespace

void remove_dead_temp_files(int dir_fd) {
  const uid_t uid = ::geteuid();
  // Leftovers are removed as far as the folder lists: the next writer tries again.
  (void)for_each_name(dir_fd, [dir_fd, uid](const char* name) {
    if (!dead_writers_name(name)) return;
    UniqueFd fd(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return;
    // Our writers make one regular file of their user's, with no other name.
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != uid ||
        st.st_nlink != 1) {
      return;
    }
    if (!carries_own_mark(fd.get(), name)) return;
    // A writer in another pid namespace does not answer to its pid: its lock tells.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
    struct stat now;
    if (::fstatat(dir_fd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
        now.st_ino == st.st_ino) {
      ::unlinkat(dir_fd, name, 0);
    }
  });
}

Result<TempFile> TempFile::create(int dir_fd, unsigned mode) {
  UniqueFd dir(::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
  if (!dir) return os_fail(errno);
  for (int attempt = 0;; ++attempt) {
    std::string name = new_temp_name();
    // Readable too: an archive is read back to be finished.
    UniqueFd fd(::openat(dir.get(), name.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd) {
      // Held until the rename, so no clean-up takes this file for a killed writer's leftover.
      ::flock(fd.get(), LOCK_EX);
      put_own_mark(fd.get(), name);
      return TempFile(std::move(dir), std::move(name), std::move(fd));
    }
    if (errno != EEXIST || attempt == 100) return os_fail(errno);
  }
}

TempFile::TempFile(TempFile&& other) noexcept
    : dir_(std::move(other.dir_)),
      name_(std::exchange(other.name_, {})),
      fd_(std::move(other.fd_)) {}

TempFile::~TempFile() {
  if (!name_.empty()) ::unlinkat(dir_.get(), name_.c_str(), 0);
}

Status TempFile::sync() {
  if (::fsync(fd_.get()) != 0) return os_fail(errno);
  return {};
}

Status TempFile::rename_to(const std::string& name, std::optional<int> to_dir_fd) {
  const int to = to_dir_fd.value_or(dir_.get());
  if (::renameat(dir_.get(), name_.c_str(), to, name.c_str()) != 0) return os_fail(errno);
  renamed();
  return {};
}

Result<bool> TempFile::rename_no_replace(const std::string& name, std::optional<int> to_dir_fd) {
  const int to = to_dir_fd.value_or(dir_.get());
  if (::renameat2(dir_.get(), name_.c_str(), to, name.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) return os_fail(errno);
    // Where the file system cannot rename that way, a hard link does the same.
    if (::linkat(dir_.get(), name_.c_str(), to, name.c_str(), 0) != 0) {
      if (errno == EEXIST) return false;
      return os_fail(errno);
    }
    ::unlinkat(dir_.get(), name_.c_str(), 0);
  }
  renamed();
  return true;
}

void TempFile::renamed() {
  take_off_own_mark(fd_.get());
  name_.clear();
  fd_.reset();
}

}  // namespace zv::data
