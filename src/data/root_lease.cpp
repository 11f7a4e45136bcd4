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

// What a writer that gave up says held it back, as far as the marks tell: a move marks the
// root it holds, and whatever else holds the gate or the lease (a writer stopped half-way, a
// script) writes too. Long work shares the lease with writers and never holds one back.
constexpr const char* kMoving = "数据目录正在迁移，请稍后重试";
constexpr const char* kOtherWriter = "数据目录正被另一个写入操作占用，请稍后重试";
constexpr const char* kMoveGaveUp = "数据目录正在被其他操作使用，暂时无法迁移，请稍后重试";
constexpr const char* kOtherMove = "另一个数据目录迁移正在进行，请等它完成后再试";
constexpr const char* kConfigHeld = "数据目录配置正被另一个程序占用，暂时无法迁移，请稍后重试";
constexpr const char* kConfigHeldForChange = "数据目录配置正被另一个程序占用，请稍后重试";

// The mark a move holds on the root it moves, from before it waits for it.
constexpr const char* kMoveMark = "root_lease_move";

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

// The lock of `file`, waiting until `deadline`; none when another still held it then.
Result<std::optional<FileLock>> lock_until(const fs::path& file, FileLock::Mode mode,
                                           Clock::time_point deadline) {
  return FileLock::acquire_within(file, mode, left_until(deadline));
}

// Whether a move marks `root` now; a mark that cannot be looked at marks nothing (no move could
// hold it either).
bool move_marks(const fs::path& root) {
  auto moving = BusyMark::held(root / kMoveMark);
  return moving && *moving;
}

// Locks the data root in use. A writer passes the gate one at a time (flock lets shared lockers
// overtake a waiting exclusive one, and a stream of writers would hold a move off for ever);
// a move keeps it. When a move took the root elsewhere while this waited, the lock of the old
// root guards nothing: the new root is locked instead. Long work marks the root it locks
// before it passes the gate, and a move that holds the gate refuses while any mark is held.
// `mark` (none: nullptr) is the mark held on the root meanwhile: long work's, or a move's.
Result<HeldRoot> lock_root_in_use(FileLock::Mode mode, const char* mark,
                                  Clock::time_point deadline) {
  const bool move = mode == FileLock::Mode::Exclusive;
  fs::path root = zelmorvin_root_dir();
  for (int follows = 0; follows < kMaxFollows; ++follows) {
    if (auto made = create_dirs(root); !made) {
      return fail("create data root " + path_text(root) + " failed: " + made.error());
    }
    auto held_back = [&] {
      return fail(move ? kMoveGaveUp : move_marks(root) ? kMoving : kOtherWriter);
    };
    HeldRoot held;
    if (mark) {
      ZV_TRY(busy, BusyMark::hold(root / mark));
      held.busy = std::move(busy);
    }
    {
      ZV_TRY(gate, lock_until(root / "root_lease_gate", FileLock::Mode::Exclusive, deadline));
      if (!gate) return held_back();
      if (move) ZV_CHECK(RootLease::refuse_while_long_work_runs(root));
      ZV_TRY(lease, lock_until(root / kRootLeaseName, mode, deadline));
      if (!lease) return held_back();
      held.lease = std::move(lease);
      if (move) held.gate = std::move(gate);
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

Result<HeldRoot> lock_shared(const char* mark, milliseconds wait) {
  return lock_root_in_use(FileLock::Mode::Shared, mark, Clock::now() + wait);
}

}  // namespace

Result<RootLease> RootLease::for_writer(milliseconds wait) {
  if (t_leases > 0) return RootLease({}, t_root);
  ZV_TRY(held, lock_shared(nullptr, wait));
  return RootLease({.lease = std::move(held.lease)}, std::move(held.root));
}

Result<RootLease> RootLease::for_long_work(LongWork work, milliseconds wait) {
  if (t_leases > 0) return RootLease({}, t_root);
  ZV_TRY(held, lock_shared(work_of(work).marker, wait));
  return RootLease({.busy = std::move(held.busy), .lease = std::move(held.lease)},
                   std::move(held.root));
}

namespace {

// The turn of the changes of where data lives. Each move rewrites root_config.json: two moves of
// one home's root take turns, and a reset or a clean-up that settles a move takes one too. Only
// these take this lock, so its holder is one of them.
Result<FileLock> take_moves_turn(Clock::time_point deadline, const char* held) {
  if (auto made = create_dirs(default_root_dir()); !made) {
    return fail("create default root dir failed: " + made.error());
  }
  ZV_TRY(config, lock_until(root_config_path(), FileLock::Mode::Exclusive, deadline));
  if (!config) return fail(move_marks(zelmorvin_root_dir()) ? kOtherMove : held);
  return std::move(*config);
}

}  // namespace

Result<RootLease> RootLease::for_root_change(milliseconds wait) {
  if (t_leases > 0) return fail("the data root cannot be changed while this thread writes to it");
  const auto deadline = Clock::now() + wait;
  ZV_TRY(config, take_moves_turn(deadline, kConfigHeldForChange));
  ZV_TRY(held, lock_root_in_use(FileLock::Mode::Shared, nullptr, deadline));
  return RootLease({.config = std::move(config), .lease = std::move(held.lease)},
                   std::move(held.root));
}

Result<RootLease> RootLease::for_move(milliseconds wait) {
  // Its own shared lease would keep the exclusive one from ever being granted.
  if (t_leases > 0) return fail("the data root cannot be moved while this thread writes to it");
  const auto deadline = Clock::now() + wait;
  ZV_TRY(config, take_moves_turn(deadline, kConfigHeld));
  ZV_TRY(held, lock_root_in_use(FileLock::Mode::Exclusive, kMoveMark, deadline));
  return RootLease({.config = std::move(config),
                    .busy = std::move(held.busy),
                    .gate = std::move(held.gate),
                    .lease = std::move(held.lease)},
                   std::move(held.root));
}

Status RootLease::refuse_while_long_work_runs(const fs::path& root) {
  if (!path_is_dir(root)) return {};
  for (const Work& work : kLongWork) {
    // A mark that cannot be looked at could hide long work: refused like any lock file.
    ZV_TRY(busy, BusyMark::held(root / work.marker));
    if (busy) {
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
