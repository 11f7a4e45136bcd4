#pragma once
// The data root held in place while it is used. A writer holds a shared lease from before it
// resolves the root until its write is done; a move of the root holds it exclusively for the
// whole copy-and-remove. So every write lands before the copy, or waits and lands in the new
// root: none lands in the old root after its copy, to be removed with it.

#include <optional>

#include "core/result.hpp"
#include "data/file_lock.hpp"

namespace zv::data {

class RootLease {
 public:
  // Shared with other writers, in this process and others; waits while a move runs. A thread
  // that already holds a lease gets a nested one at once.
  static Result<RootLease> for_writer();
  // Exclusive; new writers wait from the moment it is asked for, and it waits until the
  // writers holding a lease have finished.
  static Result<RootLease> for_move();

  RootLease(RootLease&& other) noexcept;
  RootLease& operator=(RootLease&&) = delete;
  ~RootLease();

 private:
  RootLease(std::optional<FileLock> gate, std::optional<FileLock> root, bool counted);

  std::optional<FileLock> gate_;
  std::optional<FileLock> root_;
  bool counted_ = false;  // counts towards this thread's nesting
};

}  // namespace zv::data
