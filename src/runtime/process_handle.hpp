#pragma once
// A process held by a pidfd: a check made through the handle and every signal sent through it
// concern the process that was opened, never one that took its pid after it ended.

#include <cstdint>
#include <optional>

#include "core/unique_fd.hpp"

namespace zv::runtime {

class ProcessHandle {
 public:
  // None when the pid names no process (or a larger number than a pid, which names a group).
  static std::optional<ProcessHandle> open(uint32_t pid);

  uint32_t pid() const { return pid_; }
  // Whether the held process has not ended (a zombie has ended).
  bool running() const;
  // Sends `sig` to the held process; false when it has ended or the signal was refused.
  bool signal(int sig) const;

 private:
  ProcessHandle(uint32_t pid, UniqueFd fd, std::optional<uint64_t> ticks)
      : pid_(pid), fd_(std::move(fd)), start_ticks_(ticks) {}

  // Without pidfds (old kernels), the pid still names the held process while its start ticks
  // are the ones read when it was opened.
  bool still_same_process() const;

  uint32_t pid_;
  UniqueFd fd_;
  std::optional<uint64_t> start_ticks_;
};

}  // namespace zv::runtime
