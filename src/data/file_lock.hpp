#pragma once
// An advisory lock that serialises read-modify-write of a shared file across threads and
// processes (the application, the command-line wrappers and scripts all write the data root).

#include <filesystem>
#include <string>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace zv::data {

class FileLock {
 public:
  enum class Mode { Exclusive, Shared };
  // Waits for a `flock` on `<file>.lock`, a sibling made when missing. The lock file itself is
  // never removed: removing it would let two writers lock two different files.
  static Result<FileLock> acquire(const std::filesystem::path& file, Mode mode = Mode::Exclusive);
  // The same for the file `name` in the open folder `dir_fd`.
  static Result<FileLock> acquire_at(int dir_fd, const std::string& name,
                                     Mode mode = Mode::Exclusive);

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;  // closing it releases the lock
};

}  // namespace zv::data
