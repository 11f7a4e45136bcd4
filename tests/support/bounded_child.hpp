#pragma once
// Runs a piece of work in a child process with a CPU-time limit and an address-space limit, so
// a test of how work grows fails with a message (rather than running for minutes or eating
// the machine's memory) when the work grows too fast; the child's peak memory is its own.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>

namespace zv::test {

struct BoundedRun {
  ::testing::AssertionResult verdict;  // success: `work` answered true within the limits
  uint64_t peak_bytes = 0;             // the child's peak resident memory
};

// Call it only from a test that has started no threads of its own (each test runs in a
// process of its own).
inline BoundedRun run_bounded(rlim_t cpu_seconds, rlim_t address_space_bytes,
                              const std::function<bool()>& work) {
  pid_t pid = ::fork();
  if (pid < 0) return {::testing::AssertionFailure() << "fork failed"};
  if (pid == 0) {
    rlimit cpu{cpu_seconds, cpu_seconds + 1};
    rlimit memory{address_space_bytes, address_space_bytes};
    if (::setrlimit(RLIMIT_CPU, &cpu) != 0 || ::setrlimit(RLIMIT_AS, &memory) != 0) ::_exit(2);
    ::_exit(work() ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  const uint64_t peak = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {::testing::AssertionSuccess(), peak};
  if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) {
    return {::testing::AssertionFailure() << "took more than " << cpu_seconds << " s of CPU time",
            peak};
  }
  if (WIFSIGNALED(status)) {
    return {::testing::AssertionFailure()
                << "ended by signal " << WTERMSIG(status) << " (out of memory past the limit?)",
            peak};
  }
  return {::testing::AssertionFailure()
              << "the work answered wrongly (exit " << WEXITSTATUS(status) << ")",
          peak};
}

inline ::testing::AssertionResult within_cpu_time(rlim_t seconds,
                                                  const std::function<bool()>& work) {
  return run_bounded(seconds, RLIM_INFINITY, work).verdict;
}

}  // namespace zv::test
