/*
 * Holds a process through a pidfd so that liveness checks and signals reach the process that was
 * opened. `open` gets the pidfd first and reads the start ticks afterwards. `running` polls the
 * pidfd, and `signal` sends through it. Where no pidfd could be had for a reason other than ESRCH,
 * such as a missing syscall or a refusal, both fall back to the pid and trust it only while its
 * start ticks still match.
 */
#include "runtime/process_handle.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "runtime/process_info.hpp"

namespace zv::runtime {

namespace {

// The raw syscalls are used directly. Where the headers lack them, the call fails with ENOSYS and
// the handle takes the tick-based fallback.
int pidfd_open(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

int pidfd_send_signal(int fd, int sig) {
#ifdef SYS_pidfd_send_signal
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

std::optional<ProcessHandle> ProcessHandle::open(uint32_t pid) {
  if (pid == 0 || pid > static_cast<uint32_t>(INT_MAX)) return std::nullopt;
  UniqueFd fd(pidfd_open(static_cast<pid_t>(pid)));
  // Only ESRCH means there is no process. Any other failure keeps an empty fd and relies on the
  // start ticks instead.
  if (!fd && errno == ESRCH) return std::nullopt;
  // Read after the pidfd exists: while the held process lives, the pid names it.
  auto ticks = process_start_ticks(pid);
  ProcessHandle handle(pid, std::move(fd), ticks);
  if (!handle.running()) return std::nullopt;
  return handle;
}

bool ProcessHandle::still_same_process() const {
  // Without ticks read at open, identity can never be shown, so the fallback treats the process as
  // gone and sends no signal.
  return start_ticks_ && process_start_ticks(pid_) == start_ticks_;
}

bool ProcessHandle::running() const {
  if (fd_) {
    // A pidfd becomes readable when its process has ended.
    pollfd p{fd_.get(), POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // A readable pidfd and a poll error both count as ended.
    if (ready != 0) return false;
    return process_alive(pid_);
  }
  return process_alive(pid_) && still_same_process();
}

bool ProcessHandle::signal(int sig) const {
  if (fd_) return pidfd_send_signal(fd_.get(), sig) == 0;
  return still_same_process() && ::kill(static_cast<pid_t>(pid_), sig) == 0;
}

}  // namespace zv::runtime
