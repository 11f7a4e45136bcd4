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

namespace zv::data {

namespace {

constexpr std::string_view kPrefix = ".zv-tmp-";

Error os_fail(int err) {
  return fail(os_error_text(err));
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "<pid>-<digits>": the writer's pid; none for anything else.
std::optional<pid_t> pid_and_counter(std::string_view text) {
  size_t dash = text.find('-');
  if (dash == std::string_view::npos || dash > 9 || !all_digits(text.substr(0, dash)) ||
      !all_digits(text.substr(dash + 1))) {
    return std::nullopt;
  }
  pid_t pid = 0;
  for (char c : text.substr(0, dash)) pid = pid * 10 + (c - '0');
  return pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
}

// A temporary file's writer as its name tells: its pid, or 0 where the name holds none.
// Besides ".zv-tmp-<pid>-<n>", the names earlier versions gave a restore's and a download's
// (".zv-restore-<pid>-<n>", ".download-<n>.part"), so what they left behind goes too; their
// "<name>.tmp-<pid>-<n>" is not taken, a user's own file may be named so. None for any other
// name.
std::optional<pid_t> temp_writer(std::string_view name) {
  for (std::string_view prefix : {kPrefix, std::string_view(".zv-restore-")}) {
    if (name.starts_with(prefix)) return pid_and_counter(name.substr(prefix.size()));
  }
  constexpr std::string_view kDownload = ".download-", kPart = ".part";
  if (name.starts_with(kDownload) && name.ends_with(kPart) &&
      all_digits(name.substr(kDownload.size(), name.size() - kDownload.size() - kPart.size()))) {
    return 0;
  }
  return std::nullopt;
}

std::string new_temp_name() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return std::string(kPrefix) + std::to_string(::getpid()) + "-" +
         std::to_string(rng() % 1000000000);
}

}  // namespace

void remove_dead_temp_files(int dir_fd) {
  for_each_name(dir_fd, [dir_fd](const char* name) {
    auto pid = temp_writer(name);
    if (!pid) return;
    // Our own writers (other threads) are alive by definition; a pid that answers may be one.
    if (*pid != 0 && (*pid == ::getpid() || ::kill(*pid, 0) == 0 || errno != ESRCH)) return;
    // A writer in another pid namespace does not answer to its pid: its lock tells.
    UniqueFd fd(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return;
    struct stat st;
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(dir_fd, name, 0);
    }
  });
}

Result<TempFile> TempFile::create(int dir_fd, unsigned mode) {
  UniqueFd dir(::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
  if (!dir) return os_fail(errno);
  for (int attempt = 0;; ++attempt) {
    std::string name = new_temp_name();
    UniqueFd fd(::openat(dir.get(), name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd) {
      // Held until the rename, so no clean-up takes this file for a killed writer's leftover.
      ::flock(fd.get(), LOCK_EX);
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

Status TempFile::rename_to(const std::string& name) {
  if (::renameat(dir_.get(), name_.c_str(), dir_.get(), name.c_str()) != 0) return os_fail(errno);
  name_.clear();
  fd_.reset();
  return {};
}

Result<bool> TempFile::rename_no_replace(const std::string& name) {
  if (::renameat2(dir_.get(), name_.c_str(), dir_.get(), name.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) return os_fail(errno);
    // Where the file system cannot rename that way, a hard link does the same.
    if (::linkat(dir_.get(), name_.c_str(), dir_.get(), name.c_str(), 0) != 0) {
      if (errno == EEXIST) return false;
      return os_fail(errno);
    }
    ::unlinkat(dir_.get(), name_.c_str(), 0);
  }
  name_.clear();
  fd_.reset();
  return true;
}

}  // namespace zv::data
