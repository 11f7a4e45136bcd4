#include "data/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/subprocess.hpp"
#include "data/file_io.hpp"

namespace zv::data {

namespace {

// `<name>.lock` in the open folder `dir_fd` (or a path from the working folder).
Result<UniqueFd> open_lock_file(int dir_fd, const std::string& name) {
  const std::string lock_name = name + ".lock";
  auto fd = open_regular_file_at(dir_fd, lock_name, O_RDWR | O_CREAT, Links::Refuse, 0600);
  if (!fd) {
    return fail("lock " + std::filesystem::path(lock_name).filename().string() +
                " failed: " + fd.error());
  }
  return fd;
}

Error lock_failed(const std::filesystem::path& file, int err) {
  return fail("lock " + file.filename().string() + ".lock failed: " + os_error_text(err));
}

int flock_op(FileLock::Mode mode) {
  return mode == FileLock::Mode::Shared ? LOCK_SH : LOCK_EX;
}

// A blocking `flock` on a thread of its own, so the caller can stop waiting. A wait given up
// on goes on until the lock is granted and then lets it go at once.
struct BlockedLock {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  bool abandoned = false;
  int error = 0;
};

void wait_for_lock(std::shared_ptr<BlockedLock> state, int fd, int op) {
  int error = 0;
  while (::flock(fd, op) != 0) {
    if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  std::lock_guard lock(state->mutex);
  if (state->abandoned) {
    ::close(fd);
    return;
  }
  state->done = true;
  state->error = error;
  state->changed.notify_all();
}

}  // namespace

Result<FileLock> FileLock::acquire(const std::filesystem::path& file, Mode mode) {
  return acquire_at(AT_FDCWD, file.native(), mode);
}

Result<FileLock> FileLock::acquire_at(int dir_fd, const std::string& name, Mode mode) {
  ZV_TRY(fd, open_lock_file(dir_fd, name));
  while (::flock(fd.get(), flock_op(mode)) != 0) {
    if (errno != EINTR) return lock_failed(name, errno);
  }
  return FileLock(std::move(fd));
}

Result<std::optional<FileLock>> FileLock::acquire_within(const std::filesystem::path& file,
                                                         Mode mode,
                                                         std::chrono::milliseconds wait) {
  ZV_TRY(fd, open_lock_file(AT_FDCWD, file.native()));
  if (::flock(fd.get(), flock_op(mode) | LOCK_NB) == 0) {
    return std::optional<FileLock>(FileLock(std::move(fd)));
  }
  if (errno != EWOULDBLOCK && errno != EINTR) return lock_failed(file, errno);
  if (wait <= std::chrono::milliseconds::zero()) return std::optional<FileLock>();

  auto state = std::make_shared<BlockedLock>();
  int raw = fd.release();
  try {
    std::thread(wait_for_lock, state, raw, flock_op(mode)).detach();
  } catch (const std::system_error& e) {
    ::close(raw);
    return fail("lock " + file.filename().string() + ".lock failed: " + e.what());
  }
  std::unique_lock lock(state->mutex);
  if (!state->changed.wait_for(lock, wait, [&] { return state->done; })) {
    state->abandoned = true;  // the waiting thread closes the descriptor
    return std::optional<FileLock>();
  }
  UniqueFd granted(raw);
  if (state->error != 0) return lock_failed(file, state->error);
  return std::optional<FileLock>(FileLock(std::move(granted)));
}

}  // namespace zv::data
