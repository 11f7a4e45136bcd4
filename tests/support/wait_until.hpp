#pragma once
// Waiting for an event that only polling can see (a file's content, a port answering, a
// process's state). There is no deadline: the test runner's time-out is the only limit, so a
// busy machine makes a test slower, never wrong.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

namespace zv::test {

template <class Condition>
void wait_until(Condition condition) {
  while (!condition()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Blocks until the child `pid` of this process has ended, and leaves it unreaped (a zombie)
// for its owner to collect.
inline void wait_until_exited(uint32_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
    // Not our child, or already reaped: nothing to wait for, so what follows would be untested.
    if (errno != EINTR) {
      ADD_FAILURE() << "waiting for process " << pid << " failed: " << std::strerror(errno);
      return;
    }
  }
}

}  // namespace zv::test
