#pragma once
// A move of the data root in use by the program, ended (as by a kill) right after a step it
// reaches: its journal and what it made stay as the program left them. `unprivileged`: run as
// the user unprivileged.hpp runs zv-invoke as, when the tests run as root.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "data/root_move/root_move.hpp"

namespace zv::test {

inline void interrupted_move(const std::filesystem::path& target, const std::string& step,
                             bool unprivileged = false) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(1);
    }
    (void)data::set_custom_root_dir(target.string(), true, {}, [&](const std::string& reached) {
      if (reached == step) ::_exit(42);
    });
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << "the move never got there";
}

}  // namespace zv::test
