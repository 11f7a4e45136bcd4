#pragma once
// A writer as the program's: a temporary file of the program's scheme (".zv-tmp-<pid>-7",
// marked with its name) in a folder, locked and half written, held by a process that says
// "ready" and waits until it is killed.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/subprocess.hpp"

namespace zv::test {

class TempWriter {
 public:
  explicit TempWriter(const std::filesystem::path& folder) {
    auto child = spawn({.argv = {"python3", "-c", kScript, folder.string()},
                        .out = Stdio::pipe(),
                        .die_with_parent = true});
    EXPECT_TRUE(child) << child.error();
    child_ = std::move(child).value();
    std::string line;
    char c;
    while (::read(child_.stdout_fd(), &c, 1) == 1 && c != '\n') line += c;
    EXPECT_EQ(line, "ready");
    temp_ = folder / (".zv-tmp-" + std::to_string(child_.pid()) + "-7");
  }
  ~TempWriter() { kill(); }
  TempWriter(const TempWriter&) = delete;
  TempWriter& operator=(const TempWriter&) = delete;

  void kill() {
    if (child_.running()) child_.kill(SIGKILL);
    child_.wait();
  }
  const std::filesystem::path& temp() const { return temp_; }

 private:
  static constexpr const char* kScript =
      "import fcntl, os, signal, sys\n"
      "name = '.zv-tmp-%d-7' % os.getpid()\n"
      "f = open(os.path.join(sys.argv[1], name), 'w')\n"
      "fcntl.flock(f, fcntl.LOCK_EX)\n"
      "os.setxattr(f.fileno(), 'user.zelmorvin.temp', name.encode())\n"
      "f.write('{\"half')\n"
      "f.flush()\n"
      "print('ready', flush=True)\n"
      "signal.pause()\n";
  Child child_;
  std::filesystem::path temp_;
};

}  // namespace zv::test
