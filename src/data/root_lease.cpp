#include "data/root_lease.hpp"

#include "core/utf8.hpp"
#include "data/file_io.hpp"
#include "data/paths.hpp"

namespace zv::data {

namespace {

// A root that a move keeps re-recording while a writer waits would otherwise be followed for
// ever.
constexpr int kMaxFollows = 100;

thread_local int t_leases = 0;
thread_local fs::path t_root;

struct HeldRoot {
  std::optional<FileLock> gate;
  std::optional<FileLock> lease;
  fs::path root;
};

// Locks the data root in use. A writer passes the gate one at a time (flock lets shared lockers
// overtake a waiting exclusive one, and a stream of writers would hold a move off for ever);
// a move keeps it. When a move took the root elsewhere while this waited, the lock of the old
// root guards nothing: the new root is locked instead.
Result<HeldRoot> lock_root_in_use(FileLock::Mode mode) {
  fs::path root = zelmorvin_root_dir();
  for (int follows = 0; follows < kMaxFollows; ++follows) {
    if (auto made = create_dirs(root); !made) {
      return fail("create data root " + path_text(root) + " failed: " + made.error());
    }
    HeldRoot held;
    {
      ZV_TRY(gate, FileLock::acquire(root / "root_lease_gate"));
      ZV_TRY(lease, FileLock::acquire(root / "root_lease", mode));
      held.lease = std::move(lease);
      if (mode == FileLock::Mode::Exclusive) held.gate = std::move(gate);
    }
    fs::path now = zelmorvin_root_dir();
    if (now == root) {
      held.root = std::move(root);
      return held;
    }
    root = std::move(now);
  }
  return fail("the data root keeps changing: " + path_text(root));
}

}  // namespace

Result<RootLease> RootLease::for_writer() {
  if (t_leases > 0) return RootLease({}, t_root);
  ZV_TRY(held, lock_root_in_use(FileLock::Mode::Shared));
  return RootLease({.lease = std::move(held.lease)}, std::move(held.root));
}

Result<RootLease> RootLease::for_move() {
  // Its own shared lease would keep the exclusive one from ever being granted.
  if (t_leases > 0) return fail("the data root cannot be moved while this thread writes to it");
  if (auto made = create_dirs(default_root_dir()); !made) {
    return fail("create default root dir failed: " + made.error());
  }
  // Each move rewrites root_config.json: two moves of one home's root take turns.
  ZV_TRY(config, FileLock::acquire(root_config_path()));
  ZV_TRY(held, lock_root_in_use(FileLock::Mode::Exclusive));
  return RootLease({std::move(config), std::move(held.gate), std::move(held.lease)},
                   std::move(held.root));
}

RootLease::RootLease(Locks locks, fs::path root)
    : locks_(std::move(locks)), root_(std::move(root)), counted_(true) {
  if (t_leases++ == 0) t_root = root_;
}

RootLease::RootLease(RootLease&& other) noexcept
    : locks_(std::move(other.locks_)), root_(std::move(other.root_)), counted_(other.counted_) {
  other.locks_.config.reset();
  other.locks_.gate.reset();
  other.locks_.lease.reset();
  other.counted_ = false;
}

RootLease::~RootLease() {
  if (counted_) --t_leases;
}

}  // namespace zv::data
