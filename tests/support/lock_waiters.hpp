#pragma once
// Whether some process or thread waits for the `flock` on a lock file that one holder holds:
// a waiter tries the lock again and again while it keeps the file open, so a second open
// descriptor of the file, in any process, is a waiter. A test that holds a lock waits for this
// event to know that a writer has reached the lock and stopped there.

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <string>

namespace zv::test {

inline bool lock_has_waiter(const std::filesystem::path& lock_file) {
  namespace fs = std::filesystem;
  struct stat lock;
  if (::stat(lock_file.c_str(), &lock) != 0) return false;
  int open = 0;
  std::error_code ec;
  // Processes come and go meanwhile: one that cannot be listed is passed over.
  for (fs::directory_iterator proc("/proc", ec), end; !ec && proc != end; proc.increment(ec)) {
    const std::string pid = proc->path().filename().string();
    if (!std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
    std::error_code fd_ec;
    for (fs::directory_iterator fd(proc->path() / "fd", fd_ec); !fd_ec && fd != end;
         fd.increment(fd_ec)) {
      struct stat st;
      if (::stat(fd->path().c_str(), &st) == 0 && st.st_dev == lock.st_dev &&
          st.st_ino == lock.st_ino) {
        ++open;
      }
    }
  }
  return open >= 2;
}

}  // namespace zv::test
