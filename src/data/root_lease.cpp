#include "data/root_lease.hpp"

#include <algorithm>

#include "core/utf8.hpp"
#include "data/file_io.hpp"
#include "data/owned_places.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"

namespace zv::data {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A root that a move keeps re-recording while a writer waits would otherwise be followed for
// ever.
constexpr int kMaxFollows = 100;

constexpr const char* kWriterGaveUp = "数据目录正在迁移，请稍后重试";
constexpr const char* kMoveGaveUp = "数据目录正在被其他操作使用，暂时无法迁移，请稍后重试";
constexpr const char* kOtherMove = "另一个数据目录迁移正在进行，请等它完成后再试";

struct Work {
  LongWork kind;
  const char* marker;  // the lock file's name in the data root, less ".lock"
  const char* name;    // for the user
};
constexpr Work kLongWork[] = {
    {LongWork::Pip, "root_lease_pip", "pip"},
    {LongWork::Bridge, "root_lease_bridge", "bridge"},
};

const Work& work_of(LongWork kind) {
  return *std::find_if(std::begin(kLongWork), std::end(kLongWork),
                       [&](const Work& w) { return w.kind == kind; });
}

thread_local int t_leases = 0;
thread_local fs::path t_root;

struct HeldRoot {
  std::optional<BusyMark> busy;
  std::optional<FileLock> gate;
  std::optional<FileLock> lease;
  fs::path root;
};

milliseconds left_until(Clock::time_point deadline) {
  return std::max(milliseconds::zero(),
                  std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
}

// The lock of `file`, waiting until `deadline`; `gave_up` when another still held it then.
Result<FileLock> lock_until(const fs::path& file, FileLock::Mode mode, Clock::time_point deadline,
                            const char* gave_up) {
  ZV_TRY(lock, FileLock::acquire_within(file, mode, left_until(deadline)));
  if (!lock) return fail(gave_up);
  return std::move(*lock);
}

// Locks the data root in use. A writer passes the gate one at a time (flock lets shared lockers
// overtake a waiting exclusive one, and a stream of writers would hold a move off for ever);
// a move keeps it. When a move took the root elsewhere while this waited, the lock of the old
// root guards nothing: the new root is locked instead. Long work marks the root it locks
// before it passes the gate, and a move that holds the gate refuses while any mark is held.
Result<HeldRoot> lock_root_in_use(FileLock::Mode mode, std::optional<LongWork> work,
                                  Clock::time_point deadline, const char* gave_up) {
  fs::path root = zelmorvin_root_dir();
  for (int follows = 0; follows < kMaxFollows; ++follows) {
    if (auto made = create_dirs(root); !made) {
      return fail("create data root " + path_text(root) + " failed: " + made.error());
    }
    HeldRoot held;
    if (work) {
      ZV_TRY(busy, BusyMark::hold(root / work_of(*work).marker));
      held.busy = std::move(busy);
    }
    {
      ZV_TRY(gate,
             lock_until(root / "root_lease_gate", FileLock::Mode::Exclusive, deadline, gave_up));
      if (mode == FileLock::Mode::Exclusive) {
        ZV_CHECK(RootLease::refuse_while_long_work_runs(root));
      }
      ZV_TRY(lease, lock_until(root / kRootLeaseName, mode, deadline, gave_up));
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

Result<HeldRoot> lock_shared(std::optional<LongWork> work, milliseconds wait) {
  return lock_root_in_use(FileLock::Mode::Shared, work, Clock::now() + wait, kWriterGaveUp);
}

}  // namespace

Result<RootLease> RootLease::for_writer(milliseconds wait) {
  if (t_leases > 0) return RootLease({}, t_root);
  ZV_TRY(held, lock_shared(std::nullopt, wait));
  return RootLease({.lease = std::move(held.lease)}, std::move(held.root));
}

Result<RootLease> RootLease::for_long_work(LongWork work) {
  if (t_leases > 0) return RootLease({}, t_root);
  ZV_TRY(held, lock_shared(work, kWriterWait));
  return RootLease({.busy = std::move(held.busy), .lease = std::move(held.lease)},
                   std::move(held.root));
}

Result<RootLease> RootLease::for_move() {
  // Its own shared lease would keep the exclusive one from ever being granted.
  if (t_leases > 0) return fail("the data root cannot be moved while this thread writes to it");
  if (auto made = create_dirs(default_root_dir()); !made) {
    return fail("create default root dir failed: " + made.error());
  }
  const auto deadline = Clock::now() + kMoveWait;
  // Each move rewrites root_config.json: two moves of one home's root take turns.
  ZV_TRY(config, lock_until(root_config_path(), FileLock::Mode::Exclusive, deadline, kOtherMove));
  ZV_TRY(held, lock_root_in_use(FileLock::Mode::Exclusive, std::nullopt, deadline, kMoveGaveUp));
  return RootLease(
      {.config = std::move(config), .gate = std::move(held.gate), .lease = std::move(held.lease)},
      std::move(held.root));
}

Status RootLease::refuse_while_long_work_runs(const fs::path& root) {
  if (!path_is_dir(root)) return {};
  for (const Work& work : kLongWork) {
    auto busy = BusyMark::held(root / work.marker);
    if (busy && *busy) {
      return fail(std::string("正在运行 ") + work.name +
                  "，数据目录暂时无法迁移。请等它结束后再迁移。");
    }
  }
  return {};
}

RootLease::RootLease(Locks locks, fs::path root)
    : locks_(std::move(locks)), root_(std::move(root)), counted_(true) {
  if (t_leases++ == 0) t_root = root_;
}

RootLease::RootLease(RootLease&& other) noexcept
    : locks_(std::move(other.locks_)), root_(std::move(other.root_)), counted_(other.counted_) {
  other.locks_ = {};
  other.counted_ = false;
}

RootLease::~RootLease() {
  if (counted_) --t_leases;
}

}  // namespace zv::data
