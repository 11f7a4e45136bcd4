/*
 * Quitting stops backends in three ways, then checks what survived. The managed child is taken
 * from its shared, locked slot and stopped; each recorded service not marked external is stopped;
 * orphans are swept. After a pause the recorded services are checked and the sweep runs again, and
 * these survivors decide the quit: `run_quit` reports them to the page, `run_quit_unrefused` exits
 * anyway with status 1. `exit_cleanup` runs after the event loop and kills recorded backends only
 * through `open_recorded`.
 */
#include "shell/quit_protocol.hpp"

#include <chrono>
#include <iostream>
#include <mutex>
#include <thread>

#include "runtime/heartbeat.hpp"
#include "runtime/managed_child.hpp"
#include "runtime/process_control.hpp"
#include "runtime/workspace_port.hpp"
#include "shell/process_exit.hpp"

namespace zv::shell {

namespace {

// The pause between the stop steps and the recheck, giving stopped processes time to exit.
constexpr auto kSurvivorCheckDelay = std::chrono::milliseconds(600);

// Services started outside the application are left alone, files included.
bool started_externally(const runtime::ServicePidEntry& entry) {
  return entry.started_by == "external";
}

// The slot stays locked throughout, so a start finishing meanwhile waits to store its child.
void stop_managed_child() {
  auto& slot = runtime::managed_child();
  std::lock_guard lock(slot.mutex);
  if (!slot.process) return;
  // Moved out and the slot emptied under the lock, so no one else finds it there while it is being
  // stopped.
  runtime::ManagedProcess process = std::move(*slot.process);
  slot.process.reset();
  runtime::stop_and_reap(process, runtime::read_workspace_api_port(process.workspace_id));
  runtime::remove_file_quietly(runtime::service_pid_file(process.workspace_id));
}

void stop_recorded_services() {
  for (const auto& entry : runtime::list_service_pids()) {
    if (started_externally(entry)) continue;
    (void)runtime::stop_service_pid_entry(entry,
                                          runtime::read_workspace_api_port(entry.workspace_id));
  }
}

std::vector<runtime::ServicePidEntry> running_recorded_services() {
  std::vector<runtime::ServicePidEntry> running;
  // Only those still running are kept; an entry whose process has exited drops out.
  for (auto& entry : runtime::list_service_pids()) {
    if (!started_externally(entry) && runtime::is_pid_running(entry.pid))
      running.push_back(std::move(entry));
  }
  return running;
}

}  // namespace

QuitSurvivors stop_backends_for_quit() {
  stop_managed_child();
  stop_recorded_services();
  (void)runtime::kill_zelmorvin_orphans();
  std::this_thread::sleep_for(kSurvivorCheckDelay);
  QuitSurvivors survivors;
  survivors.services = running_recorded_services();
  survivors.orphans = runtime::kill_zelmorvin_orphans();
  return survivors;
}

std::string quit_failed_message(const QuitSurvivors& survivors) {
  std::string list;
  // Items joined with "; ", for example "ws1 (PID=12); orphan PID=40".
  auto add = [&list](const std::string& item) { list += (list.empty() ? "" : "; ") + item; };
  for (const auto& entry : survivors.services)
    add(entry.workspace_id + " (PID=" + std::to_string(entry.pid) + ")");
  for (uint32_t pid : survivors.orphans) add("orphan PID=" + std::to_string(pid));
  return "退出失败：后台服务仍在运行。\n\n请先在“状态面板”点击“停止服务”，确认状态变为“未运行”后再"
         "退出。"
         "\n\n仍在运行的进程：" +
         list;
}

void run_quit(DesktopHost& host, EventSink& events) {
  QuitSurvivors survivors = stop_backends_for_quit();
  if (survivors.empty()) {
    host.exit_application();
    return;
  }
  host.show_window("main");
  // The status view is opened before the failure message is sent.
  events.emit("open_status", Json::object());
  events.emit("quit_failed", Json{{"message", quit_failed_message(survivors)}});
}

void run_quit_unrefused(DesktopHost& host) {
  QuitSurvivors survivors = stop_backends_for_quit();
  if (!survivors.empty()) {
    std::cerr << "quit: " << quit_failed_message(survivors) << "\n";
    // The exit still goes ahead; only its status records the failure.
    set_process_exit({1, false});
  }
  host.exit_application();
}

void exit_cleanup() {
  for (const auto& entry : runtime::list_service_pids()) {
    if (started_externally(entry)) continue;
    // The number may name another program by now: only the recorded backend is signalled.
    if (auto process = runtime::open_recorded(entry)) (void)runtime::kill_process(*process);
    // Run files are removed even when the recorded process could not be opened.
    runtime::remove_file_quietly(entry.pid_file);
    runtime::remove_heartbeat_file(entry.workspace_id);
  }
  (void)runtime::kill_zelmorvin_orphans();
}

}  // namespace zv::shell
