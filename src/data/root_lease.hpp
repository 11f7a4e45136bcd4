#pragma once
// The data root held in place while it is used. A writer holds a shared lease from before it
// resolves the root until its write is done; a move of the root holds it exclusively for the
// whole copy-and-remove. So every write lands before the copy, or waits and lands in the new
// root: none lands in the old root after its copy, to be removed with it.
//
// The lock files live in the data root in use, so every process that uses one root (whatever
// its home folder) locks the same files, and a root given by ZELMORVIN_ROOT needs no home.

#include <filesystem>
#include <optional>

#include "core/result.hpp"
#include "data/file_lock.hpp"

namespace zv::data {

class RootLease {
 public:
  // Shared with other writers, in this process and others; waits while a move runs and then
  // follows the root to where the move took it. A thread that already holds a lease (a move's
  // included) gets a nested one at once.
  static Result<RootLease> for_writer();
  // Exclusive; new writers wait from the moment it is asked for, and it waits until the
  // writers holding a lease have finished. Moves of one home's recorded root take turns.
  static Result<RootLease> for_move();

  // The data root this lease holds in place.
  const std::filesystem::path& root() const { return root_; }

  RootLease(RootLease&& other) noexcept;
  RootLease& operator=(RootLease&&) = delete;
  ~RootLease();

 private:
  struct Locks {
    std::optional<FileLock> config;
    std::optional<FileLock> gate;
    std::optional<FileLock> lease;
  };
  RootLease(Locks locks, std::filesystem::path root);

  Locks locks_;
  std::filesystem::path root_;
  bool counted_ = false;  // counts towards this thread's nesting (false once moved from)
};

}  // namespace zv::data
