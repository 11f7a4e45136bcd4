#pragma once
// Another writer, in a process of its own as scripts and the command-line wrappers are: it
// holds the `flock` of each lock file it is given (made when missing) until it is killed, when
// the kernel lets them go.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

namespace zv::test {

class LockHolder {
 public:
  enum class Mode { Exclusive, Shared };
  explicit LockHolder(const std::vector<std::filesystem::path>& lock_files,
                      Mode mode = Mode::Exclusive) {
    for (const auto& file : lock_files) std::filesystem::create_directories(file.parent_path());
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) hold(lock_files, mode, ready[1]);
    ::close(ready[1]);
    if (pid_ < 0) ADD_FAILURE() << "fork failed";
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1) << "the holder did not take its locks";
    ::close(ready[0]);
  }
  ~LockHolder() { release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  void release() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  // In the child: system calls only (the test's other threads are not there), and none of the
  // test's descriptors kept, so no lock of the test's lives on in it.
  [[noreturn]] static void hold(const std::vector<std::filesystem::path>& lock_files, Mode mode,
                                int ready) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close_range(3, static_cast<unsigned>(ready) - 1, 0);
    ::close_range(static_cast<unsigned>(ready) + 1, UINT_MAX, 0);
    for (const auto& file : lock_files) {
      int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
      if (fd < 0 || ::flock(fd, mode == Mode::Shared ? LOCK_SH : LOCK_EX) != 0) ::_exit(1);
    }
    if (::write(ready, "h", 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }

  pid_t pid_ = -1;
};

}  // namespace zv::test
