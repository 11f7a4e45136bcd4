#include "data/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/file_io.hpp"
#include "data/owned_places.hpp"

namespace zv::data {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The pauses between two tries grow to this: a lock let go is taken soon after, and a long
// wait costs a few hundred tries.
constexpr milliseconds kLongestPause{20};

std::string lock_name(const std::string& file) {
  return std::filesystem::path(lock_file_name(file)).filename().string();
}

// What the system answers when this user may not open or lock a file.
constexpr int kRefusals[] = {EACCES, EPERM, EROFS};

// A lock this user may not take is a folder it may not read or write: said as that, with what
// to do, rather than as the lock's own failure.
Error lock_failure(const std::string& name, int err) {
  if (std::ranges::find(kRefusals, err) == std::end(kRefusals))
    return fail("lock " + lock_name(name) + " failed: " + os_error_text(err));
  const std::filesystem::path lock(lock_file_name(name));
  const std::filesystem::path folder = lock.parent_path();
  return fail("无法读写锁文件 " + quoted_path(lock) + "（" + os_error_text(err) +
              "）。请确认当前用户可以读写" +
              (folder.empty() ? std::string("它所在的目录") : "目录 " + quoted_path(folder)) +
              "，或把数据目录迁移到可以读写的位置。");
}

// `<name>.lock` in the open folder `dir_fd` (or a path from the working folder).
Result<UniqueFd> open_lock_file(int dir_fd, const std::string& name) {
  auto fd =
      open_regular_file_at(dir_fd, lock_file_name(name), O_RDWR | O_CREAT, Links::Refuse, 0600);
  if (fd) return fd;
  // The system's own text for a refusal is what a refused open answers.
  for (int err : kRefusals) {
    if (fd.error() == os_error_text(err)) return lock_failure(name, err);
  }
  return fail("lock " + lock_name(name) + " failed: " + fd.error());
}

std::string wait_text(milliseconds wait) {
  return wait.count() % 1000 == 0 ? std::to_string(wait.count() / 1000) + " s"
                                  : std::to_string(wait.count()) + " ms";
}

// Tries the lock until it is granted (true) or `wait` has passed (false), pausing a little
// longer after each refusal.
Result<bool> poll_lock(int fd, FileLock::Mode mode, const std::string& name, milliseconds wait) {
  const int op = (mode == FileLock::Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  const auto deadline = Clock::now() + wait;
  milliseconds pause{1};
  for (;;) {
    if (::flock(fd, op) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return lock_failure(name, errno);
    const auto now = Clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, kLongestPause);
  }
}

}  // namespace

Result<FileLock> FileLock::acquire(const std::filesystem::path& file, Mode mode,
                                   milliseconds wait) {
  return acquire_at(AT_FDCWD, file.native(), mode, wait);
}

Result<FileLock> FileLock::acquire_at(int dir_fd, const std::string& name, Mode mode,
                                      milliseconds wait) {
  ZV_TRY(fd, open_lock_file(dir_fd, name));
  ZV_TRY(granted, poll_lock(fd.get(), mode, name, wait));
  if (!granted) {
    return fail("lock " + lock_name(name) + " failed: still held by another writer after " +
                wait_text(wait) + "; try again later");
  }
  return FileLock(std::move(fd));
}

Result<std::optional<FileLock>> FileLock::acquire_within(const std::filesystem::path& file,
                                                         Mode mode, milliseconds wait) {
  ZV_TRY(fd, open_lock_file(AT_FDCWD, file.native()));
  ZV_TRY(granted, poll_lock(fd.get(), mode, file.native(), wait));
  if (!granted) return std::optional<FileLock>();
  return std::optional<FileLock>(FileLock(std::move(fd)));
}

}  // namespace zv::data
