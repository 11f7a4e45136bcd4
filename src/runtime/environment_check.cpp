#include "runtime/environment_check.hpp"

#include <filesystem>

#include "core/app_version.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/file_helpers.hpp"
#include "data/open_below.hpp"
#include "data/owned_places.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"
#include "data/remover.hpp"
#include "data/root_lease.hpp"
#include "data/root_move/root_move.hpp"
#include "data/state_file.hpp"
#include "runtime/process_control.hpp"
#include "runtime/run_files.hpp"

namespace zv::runtime {

namespace fs = std::filesystem;

namespace {

// A folder whose listing yields at least one entry (one that cannot be read counts too).
bool has_entries(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  return !ec && it != fs::directory_iterator();
}

bool has_subdirectory(const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec)) return true;
  }
  return false;
}

// "PID {} (workspace: {})" for every JSON PID file in the run folder whose process runs. The
// folder and each file are opened without following a link, and a file is read only up to the
// size of a small managed file.
std::vector<std::string> running_recorded_services(const fs::path& root) {
  std::vector<std::string> running;
  auto root_fd = data::open_dir(root, data::Links::Follow);
  if (!root_fd) return running;
  auto run = data::open_dir_below(root_fd->get(), data::kRunDirName);
  if (!run) return running;
  // A folder that cannot be listed shows no services.
  (void)data::for_each_name(run->get(), [&](const char* name) {
    fs::path file(name);
    if (file.extension() != ".pid") return;
    std::string stem = file.stem().string();
    std::string workspace = stem.size() >= 10 && starts_with(stem, "zelmorvin-")
                                ? utf8_lossy(stem.substr(10))
                                : "unknown";
    auto text = data::read_file_below(run->get(), name, data::kSmallFileCap);
    if (!text || !is_valid_utf8(*text)) return;
    auto record = parse_pid_json(*text);
    if (record && is_pid_running(record->pid))
      running.push_back("PID " + std::to_string(record->pid) + " (workspace: " + workspace + ")");
  });
  return running;
}

}  // namespace

void to_json(Json& j, const EnvironmentCheck& c) {
  j = Json{{"zelmorvinRoot", c.zelmorvin_root},
           {"hasOldVenv", c.has_old_venv},
           {"hasOldRuntime", c.has_old_runtime},
           {"hasOldWorkspaces", c.has_old_workspaces},
           {"oldVersion", c.old_version ? Json(*c.old_version) : Json(nullptr)},
           {"currentVersion", c.current_version},
           {"runningProcesses", c.running_processes},
           {"diskUsageMb", c.disk_usage_mb},
           {"conflicts", c.conflicts}};
}

EnvironmentCheck check_environment() {
  fs::path root = data::zelmorvin_root_dir();
  EnvironmentCheck check;
  check.zelmorvin_root = path_text(root);
  check.has_old_venv = has_entries(root / data::kVenvDirName);
  check.has_old_runtime = has_entries(root / data::kRuntimeDirName);
  check.has_old_workspaces = has_entries(root / data::kWorkspacesDirName);
  check.old_version = data::read_state_file().last_installed_version;
  check.current_version = std::string(kAppVersion);
  check.running_processes = running_recorded_services(root);
  check.disk_usage_mb = data::dir_size_bytes(root) >> 20;
  if (!check.running_processes.empty()) {
    check.conflicts.push_back("检测到 " + std::to_string(check.running_processes.size()) +
                              " 个正在运行的 Zelmorvin 进程");
  }
  return check;
}

Result<std::string> cleanup_old_environment(
    bool clean_venv, bool clean_runtime,
    const std::function<void(const data::MoveReport&)>& settled_hook) {
  ZV_TRY(lease, data::RootLease::for_root_change());
  // A move left part way goes first: its old copies would come back with the next move home.
  ZV_TRY(settled, data::settle_pending_move(lease.root()));
  if (settled_hook) settled_hook(settled);
  const fs::path& root = lease.root();
  std::vector<std::string> removed;
  std::vector<std::string> notes;
  auto join = [](const std::vector<std::string>& parts, const char* sep) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : sep) + p;
    return out;
  };
  // Removes one folder; what of it stays (a known data root, another mount, what cannot be
  // removed) fails the clean-up, which says what went before it too.
  auto clean = [&](const char* name) -> Status {
    const std::string tail = (removed.empty() ? "" : " (已清理: " + join(removed, ", ") + ")") +
                             data::settled_note(settled);
    auto root_fd = data::open_dir(root, data::Links::Follow);
    if (!root_fd) return fail("清理 " + std::string(name) + " 失败: " + root_fd.error() + tail);
    data::Removal removal = data::remove_below(root_fd->get(), name);
    if (removal.removed()) removed.push_back(name);
    if (!removal.present || removal.removed()) return {};
    return fail("清理 " + std::string(name) + " 失败: " + data::kept_text(removal) + tail);
  };
  if (clean_venv && data::path_exists(root / data::kVenvDirName)) {
    if (has_subdirectory(root / data::kModulesDirName))
      notes.push_back("注意: 清理 venv 后已安装的外置模块（vector-memory 等）可能需要重新安装");
    ZV_CHECK(clean(data::kVenvDirName));
  }
  if (clean_runtime && data::path_exists(root / data::kRuntimeDirName)) {
    ZV_CHECK(clean(data::kRuntimeDirName));
  }
  if (removed.empty()) return "无需清理" + data::settled_note(settled);
  std::string summary = "已清理: " + join(removed, ", ");
  if (!notes.empty()) summary += " (" + join(notes, "; ") + ")";
  return summary + data::settled_note(settled);
}

}  // namespace zv::runtime
