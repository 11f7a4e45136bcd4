#pragma once
// The data root held in place while it is used. A writer holds a shared lease from before it
// resolves the root until its write is done; a move of the root holds it exclusively for the
// whole copy-and-remove. So every write lands before the copy, or waits and lands in the new
// root: none lands in the old root after its copy, to be removed with it.
//
// No one waits long: a writer kept out for more than a few seconds gives up with a message
// that names what kept it out as far as can be told (a move marks the root it holds), and so
// does a move that writers keep out. Work that may run for minutes (pip, the bridge) marks the
// root as busy, so a move is refused at once, naming it, instead of waiting.
//
// The lock files live in the data root in use, so every process that uses one root (whatever
// its home folder) locks the same files, and a root given by ZELMORVIN_ROOT needs no home.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "data/busy_mark.hpp"
#include "data/file_lock.hpp"

namespace zv::data {

// Long work on the data root, named to the user when it holds a move back.
enum class LongWork { Pip, Bridge };

class RootLease {
 public:
  // How long a writer waits while a move runs before it answers that the root is being moved:
  // as long as for any other lock.
  static constexpr std::chrono::milliseconds kWriterWait = kLockWait;
  // How long a move waits for writers to finish before it is refused.
  static constexpr std::chrono::milliseconds kMoveWait{3000};

  // Shared with other writers, in this process and others; waits (at most `wait`) while a
  // move runs and then follows the root to where the move took it. A thread that already holds
  // a lease (a move's included) gets a nested one at once.
  static Result<RootLease> for_writer(std::chrono::milliseconds wait = kWriterWait);
  // A writer's lease that also marks the root as busy with `work` while it lives.
  static Result<RootLease> for_long_work(LongWork work,
                                         std::chrono::milliseconds wait = kWriterWait);
  // A writer's lease for work that changes what the root holds (a reset, a clean-up): it also
  // takes the moves' turn first, so no move runs, or is settled by another, while this settles
  // a move left part way and does its work.
  static Result<RootLease> for_root_change(std::chrono::milliseconds wait = kWriterWait);
  // Exclusive, and marks the root as being moved; new writers wait from the moment it is asked
  // for, and it waits (at most `wait`) for the writers holding a lease to finish. Refused at
  // once while long work runs on the root, or when a mark of long work cannot be looked at.
  // Moves of one home's recorded root take turns.
  static Result<RootLease> for_move(std::chrono::milliseconds wait = kMoveWait);

  // Refuses, naming it, while long work runs on `root`, and when a mark of long work cannot be
  // opened or looked at (it could hide long work); changes nothing.
  static Status refuse_while_long_work_runs(const std::filesystem::path& root);

  // The data root this lease holds in place.
  const std::filesystem::path& root() const { return root_; }

  RootLease(RootLease&& other) noexcept;
  RootLease& operator=(RootLease&&) = delete;
  ~RootLease();

 private:
  struct Locks {
    std::optional<FileLock> config;
    std::optional<BusyMark> busy;
    std::optional<FileLock> gate;
    std::optional<FileLock> lease;
  };
  RootLease(Locks locks, std::filesystem::path root);

  Locks locks_;
  std::filesystem::path root_;
  bool counted_ = false;  // counts towards this thread's nesting (false once moved from)
};

}  // namespace zv::data
