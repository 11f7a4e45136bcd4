#pragma once
// An advisory lock that serialises read-modify-write of a shared file across threads and
// processes (the application, the command-line wrappers and scripts all write the data root).
//
// Every wait is bounded: a holder that never lets go (a hung process, a script) makes the
// waiter give up with a message instead of holding a command, and the thread it runs on, with
// it. The wait polls in the caller's thread, so one given up on leaves nothing behind.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace zv::data {

// How long a writer waits for a lock, and for the data root's lease (root_lease.hpp).
inline constexpr std::chrono::milliseconds kLockWait{5000};

class FileLock {
 public:
  enum class Mode { Exclusive, Shared };
  // A `flock` on `<file>.lock`, a sibling made when missing, waiting at most `wait`; when
  // another still held it then, fails saying so. The lock file itself is never removed:
  // removing it would let two writers lock two different files.
  static Result<FileLock> acquire(const std::filesystem::path& file, Mode mode = Mode::Exclusive,
                                  std::chrono::milliseconds wait = kLockWait);
  // The same for the file `name` in the open folder `dir_fd`.
  static Result<FileLock> acquire_at(int dir_fd, const std::string& name,
                                     Mode mode = Mode::Exclusive,
                                     std::chrono::milliseconds wait = kLockWait);
  // The same, answering none when another still held it after `wait` (zero: only when the
  // lock is free now), for a caller that tells the user why in its own words.
  static Result<std::optional<FileLock>> acquire_within(const std::filesystem::path& file,
                                                        Mode mode, std::chrono::milliseconds wait);

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;  // closing it releases the lock
};

}  // namespace zv::data
