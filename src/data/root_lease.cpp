#include "data/root_lease.hpp"

#include "data/file_io.hpp"
#include "data/paths.hpp"

namespace zv::data {

namespace {

thread_local int t_writer_leases = 0;

// Both lock files live in the default root, the one place that does not move. The root lock is
// the one that guards root_config.json, the record of where the root is.
Status make_default_root() {
  if (auto made = create_dirs(default_root_dir()); !made) {
    return fail("create default root dir failed: " + made.error());
  }
  return {};
}

fs::path gate_path() {
  return default_root_dir() / "root_move";
}

}  // namespace

Result<RootLease> RootLease::for_writer() {
  if (t_writer_leases > 0) return RootLease(std::nullopt, std::nullopt, true);
  ZV_CHECK(make_default_root());
  // Flock lets shared lockers overtake a waiting exclusive one; passing through the gate one at
  // a time keeps a stream of writers from holding a move off for ever.
  ZV_TRY(gate, FileLock::acquire(gate_path()));
  ZV_TRY(root, FileLock::acquire(root_config_path(), FileLock::Mode::Shared));
  return RootLease(std::nullopt, std::move(root), true);
}

Result<RootLease> RootLease::for_move() {
  ZV_CHECK(make_default_root());
  ZV_TRY(gate, FileLock::acquire(gate_path()));
  ZV_TRY(root, FileLock::acquire(root_config_path()));
  return RootLease(std::move(gate), std::move(root), false);
}

RootLease::RootLease(std::optional<FileLock> gate, std::optional<FileLock> root, bool counted)
    : gate_(std::move(gate)), root_(std::move(root)), counted_(counted) {
  if (counted_) ++t_writer_leases;
}

RootLease::RootLease(RootLease&& other) noexcept
    : gate_(std::move(other.gate_)), root_(std::move(other.root_)), counted_(other.counted_) {
  other.gate_.reset();
  other.root_.reset();
  other.counted_ = false;
}

RootLease::~RootLease() {
  if (counted_) --t_writer_leases;
}

}  // namespace zv::data
