#pragma once
// Whether some process waits for a `flock` on a file: the kernel lists each blocked request in
// /proc/locks ("N: -> FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF"). A test
// that holds a lock waits for this event to know that a writer has reached the lock and stopped
// there.

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace zv::test {

inline bool lock_has_waiter(const std::filesystem::path& lock_file) {
  struct stat st;
  if (::stat(lock_file.c_str(), &st) != 0) return false;
  char id[64];
  std::snprintf(id, sizeof id, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find(" -> FLOCK ") != std::string::npos && (line + " ").find(id) != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace zv::test
