#include "data/file_helpers.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>
#include <set>

#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/file_io.hpp"

namespace zv::data {

bool read_bytes(const fs::path& path, std::string& out, const ReadRules& rules) {
  auto bytes = read_file(path, rules);
  if (!bytes) return false;
  out = std::move(*bytes);
  return true;
}

bool read_text_strict(const fs::path& path, std::string& out, const ReadRules& rules) {
  return read_bytes(path, out, rules) && is_valid_utf8(out);
}

std::string read_text_lossy(const fs::path& path, const ReadRules& rules) {
  std::string bytes;
  if (!read_bytes(path, bytes, rules)) return {};
  return utf8_lossy(bytes);
}

Status force_remove_dir(const fs::path& path) {
  std::error_code ec;
  if (auto st = fs::symlink_status(path, ec); ec || !fs::exists(st)) return {};
  fs::remove_all(path, ec);
  if (!ec) return {};
  (void)run_capture({.argv = {"chmod", "-R", "u+w", path.string()}});
  auto rm = run_capture({.argv = {"rm", "-rf", path.string()}});
  if (!rm) return fail("rm -rf failed: " + rm.error());
  if (rm->status.success()) return {};
  if (!fs::exists(fs::symlink_status(path, ec))) return {};
  return fail("无法删除目录: " + path.string());
}

namespace {

uint64_t dir_size(const fs::path& path, std::set<std::pair<dev_t, ino_t>>& seen) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  if (!seen.insert({st.st_dev, st.st_ino}).second) return 0;
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) return 0;
  uint64_t total = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    struct stat est;
    if (::stat(it->path().c_str(), &est) != 0) continue;
    if (S_ISREG(est.st_mode)) {
      total += static_cast<uint64_t>(est.st_size);
    } else if (S_ISDIR(est.st_mode)) {
      total += dir_size(it->path(), seen);
    }
  }
  return total;
}

}  // namespace

uint64_t dir_size_bytes(const fs::path& path) {
  std::set<std::pair<dev_t, ino_t>> seen;
  return dir_size(path, seen);
}

namespace {

// The writer's pid in a temporary file's suffix "<pid>-<digits>"; none for any other suffix.
std::optional<pid_t> temp_writer_pid(std::string_view suffix) {
  size_t dash = suffix.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == suffix.size() || dash > 9) {
    return std::nullopt;
  }
  auto digits = [](std::string_view text) {
    return text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(suffix.substr(0, dash)) || !digits(suffix.substr(dash + 1))) return std::nullopt;
  pid_t pid = 0;
  for (char c : suffix.substr(0, dash)) pid = pid * 10 + (c - '0');
  return pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
}

}  // namespace

void remove_orphaned_temp_files(const fs::path& path) {
  const std::string prefix = path.filename().string() + ".tmp-";
  fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const int dir_fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    auto pid = temp_writer_pid(name.substr(prefix.size()));
    // Our own writers (other threads) are alive by definition; a pid that answers may be one.
    if (!pid || *pid == ::getpid() || ::kill(*pid, 0) == 0 || errno != ESRCH) continue;
    // A writer in another pid namespace does not answer to its pid: its lock tells.
    int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(dir_fd, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

Status write_file_atomic(const fs::path& path, std::string_view content, unsigned mode,
                         ExistingMode existing) {
  ZV_CHECK(check_path_text(path));
  remove_orphaned_temp_files(path);
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  fs::path tmp = path;
  tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rng() % 1000000000);
  struct stat st;
  if (existing == ExistingMode::Keep && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
  }
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return fail(os_error_text(errno));
  // Held until the rename, so no clean-up takes this file for a killed writer's leftover.
  ::flock(fd, LOCK_EX);
  ::fchmod(fd, mode);
  if (auto written = write_all(fd, content); !written) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return written;
  }
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(os_error_text(err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(os_error_text(err));
  }
  // The content is on disk and in place; closing a synced file reports nothing further.
  ::close(fd);
  return {};
}

}  // namespace zv::data
