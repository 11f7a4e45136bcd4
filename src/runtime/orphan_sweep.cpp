// Backend processes found by their argument list, whether or not a PID file records them.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "data/paths.hpp"
#include "runtime/backend_names.hpp"
#include "runtime/process_control.hpp"
#include "runtime/process_info.hpp"
#include "runtime/process_root.hpp"
#include "runtime/workspace_port.hpp"

namespace zv::runtime {

namespace fs = std::filesystem;

namespace {

// A process counts only when it runs under this user's uid and is not this process itself.
bool ours(const ProcessInfo& p) {
  return p.uid == ::getuid() && p.pid != static_cast<uint32_t>(::getpid());
}

// Keeps first-seen order and drops repeats, so a pid stopped through its PID file and again as an
// orphan is reported once.
void append_unique(std::vector<uint32_t>& list, uint32_t pid) {
  if (std::find(list.begin(), list.end(), pid) == list.end()) list.push_back(pid);
}

}  // namespace

std::vector<ProcessHandle> backends_of_root(const fs::path& root) {
  auto processes = list_processes();
  std::vector<ProcessHandle> found;
  std::vector<uint32_t> pids;
  // Both recognizers run in turn, and a pid already taken by the first is not taken again by the
  // second.
  for (auto matches : {is_venv_backend_command, is_server_backend_command}) {
    for (const auto& p : processes) {
      if (!ours(p) || !matches(p.args) ||
          std::find(pids.begin(), pids.end(), p.pid) != pids.end()) {
        continue;
      }
      // The listing was read before the process was held: it is judged again through the hold.
      auto held = ProcessHandle::open(p.pid);
      auto now = held ? read_process(p.pid) : std::nullopt;
      // Every test is repeated on the fresh reading made through the hold, so a process that
      // ended, changed owner or arguments, or uses another root is skipped.
      if (!now || !ours(*now) || !matches(now->args) || !process_uses_root(p.pid, root) ||
          !held->running()) {
        continue;
      }
      pids.push_back(p.pid);
      found.push_back(std::move(*held));
    }
  }
  return found;
}

std::vector<uint32_t> kill_zelmorvin_orphans() {
  // Only backends using the current data root are candidates.
  std::vector<ProcessHandle> candidates = backends_of_root(data::zelmorvin_root_dir());
  std::vector<uint32_t> pids;
  if (candidates.empty()) return pids;
  for (const auto& process : candidates) {
    process.signal(SIGTERM);
    pids.push_back(process.pid());
  }
  // One shared grace period between SIGTERM and the forced kill, not one per process.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // A process that ended meanwhile is not signalled again, whoever took its pid.
  for (const auto& process : candidates) {
    // Only processes still running after the wait are force-killed, yet the returned list names
    // every signalled pid.
    if (process.running()) force_kill(process);
  }
  return pids;
}

void to_json(Json& j, const ZelmorvinProcess& p) {
  j = Json{{"pid", p.pid}, {"cmd", p.cmd}};
}

std::vector<ZelmorvinProcess> zelmorvin_list_processes() {
  std::vector<ZelmorvinProcess> listed;
  fs::path root = data::zelmorvin_root_dir();
  // Unlike backends_of_root, only the venv command form is listed, and nothing is re-read through
  // a handle.
  for (const auto& p : list_processes()) {
    if (!ours(p) || !is_venv_backend_command(p.args) || !is_pid_running(p.pid) ||
        !process_uses_root(p.pid, root)) {
      continue;
    }
    std::string cmd;
    // Arguments are joined with single spaces, so an argument that itself holds a space cannot be
    // told apart in cmd.
    for (const auto& arg : p.args) cmd += (cmd.empty() ? "" : " ") + arg;
    listed.push_back({p.pid, cmd});
  }
  return listed;
}

std::vector<uint32_t> zelmorvin_stop_all_processes() {
  std::vector<uint32_t> stopped;
  for (const auto& entry : list_service_pids()) {
    if (!is_pid_file_valid(entry)) continue;
    (void)stop_service_pid_entry(entry, read_workspace_api_port(entry.workspace_id));
    append_unique(stopped, entry.pid);
  }
  // Orphans come after the recorded services, which catches backends that have no valid PID file.
  for (uint32_t pid : kill_zelmorvin_orphans()) append_unique(stopped, pid);
  return stopped;
}

Status refuse_while_backend_runs(const fs::path& root) {
  BackendNames running;
  for (const auto& entry : list_service_pids()) {
    if (is_pid_file_valid(entry)) running.add_recorded(entry.workspace_id, entry.pid);
  }
  // Running backends are gathered from both PID files and argument lists.
  for (const auto& process : backends_of_root(root)) running.add_process(process.pid());
  // Nothing running gives success, and the move may go ahead.
  if (running.empty()) return {};
  return fail(
      "后台服务仍在使用当前数据目录，迁移会丢失它在复制之后写入的数据。\n\n"
      "请先在“状态面板”点击“停止服务”，确认状态变为“未运行”后再迁移。\n\n仍在运行的进程：" +
      running.text());
}

}  // namespace zv::runtime
