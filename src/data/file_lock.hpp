#pragma once
// An advisory lock that serialises read-modify-write of a shared file across threads and
// processes (the application, the command-line wrappers and scripts all write the data root).

#include <chrono>
#include <filesystem>
#include <optional>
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
  // The same, giving up after `wait` (zero: only when the lock is free now); none when another
  // still held it then. The wait blocks in the kernel like `acquire`'s, so it shows as a
  // waiter of the lock.
  static Result<std::optional<FileLock>> acquire_within(const std::filesystem::path& file,
                                                        Mode mode, std::chrono::milliseconds wait);

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;  // closing it releases the lock
};

}  // namespace zv::data
