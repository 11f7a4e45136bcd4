// Start-up clean-up of what an earlier run left: a move it was killed in, and <root>/run.
#include <filesystem>
#include <iostream>

#include "core/utf8.hpp"
#include "data/app_log.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"
#include "data/root_lease.hpp"
#include "data/root_move/root_move.hpp"
#include "runtime/heartbeat.hpp"
#include "runtime/process_control.hpp"
#include "runtime/run_files.hpp"
#include "runtime/workspace_port.hpp"
#include "shell/cli_settle.hpp"
#include "shell/start_notice.hpp"
#include "shell/startup_backend.hpp"

namespace zv::shell {

namespace fs = std::filesystem;

// A move of the data root that an earlier run was killed in is settled now, not only by the next
// change of the root: its staging folder may hold most of a copy, and the old copies of a
// recorded move must not come back into use. A move it finishes brought the command-line
// registration along, which names the old root's folders it just removed: that is made again
// here, as the move itself would have. What it did, where the data is, and what it kept, is
// logged, and told in the window.
std::optional<StartNotice> settle_killed_move() {
  if (!data::move_pending()) return std::nullopt;
  auto settled = []() -> Result<data::MoveReport> {
    ZV_TRY(lease, data::RootLease::for_root_change());
    return data::settle_pending_move(lease.root());
  }();
  std::string said;
  bool registration_left = false;  // the registration could not be made again
  if (!settled) {
    said = "上次未完成的数据目录迁移未能处理: " + settled.error();
  } else {
    const std::string root = quoted_path(data::zelmorvin_root_dir());
    said = settled->moved_from
               ? "已处理上次未完成的数据目录迁移：迁移已完成，数据现在在 " + root
               : "已处理上次未完成的数据目录迁移：迁移已撤销，数据仍在原数据目录 " + root;
    std::string removed;
    for (const auto& path : settled->removed) removed += (removed.empty() ? "" : ", ") + path;
    if (!removed.empty()) said += " (已删除: " + removed + ")";
    said += data::settled_note(*settled);
    if (const auto left = roots_left(*settled); !left.empty()) {
      const RegisteredAgain again = register_again_after_move(left);
      if (!again.note().empty()) said += " (" + again.note() + ")";
      registration_left = again.needs_doing.has_value();
    }
  }
  std::cerr << said << "\n";
  data::log_to_file("[startup] " + said);
  return StartNotice{.text = said, .failed = !settled || registration_left};
}

void reconcile_run_files() {
  // Without a usable root there is nothing of an earlier run to clean up.
  auto lease = data::RootLease::for_writer();
  if (!lease) return;
  fs::path run = data::run_dir();
  std::error_code ec;
  if (!fs::is_directory(run, ec)) return;

  // No start can be in progress before this process began one: every lock is stale.
  for (fs::directory_iterator it(run, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == data::kLockSuffix) fs::remove(it->path(), ec);
  }

  for (const auto& entry : runtime::list_service_pids()) {
    auto pid_file = runtime::read_pid_file(entry.workspace_id);
    if (!pid_file) continue;
    bool remove = false;
    auto process = runtime::open_recorded(*pid_file);
    if (!process) {
      remove = true;
    } else if (runtime::is_heartbeat_stale(entry.workspace_id) == true) {
      // A hung service: ask it to stop, then forget it whatever the answer.
      (void)runtime::graceful_stop(*process, runtime::read_workspace_api_port(entry.workspace_id));
      remove = true;
    }
    if (remove) {
      runtime::remove_file_quietly(runtime::service_pid_file(entry.workspace_id));
      runtime::remove_heartbeat_file(entry.workspace_id);
    }
  }
}

void startup_reconcile() {
  if (auto told = settle_killed_move()) set_start_notice(std::move(*told));
  reconcile_run_files();
}

}  // namespace zv::shell
