/*
 * Stops a workspace's backend service and reports on it, whether it is the child this process
 * manages or a process known only from its PID file. Each entry point first checks the
 * managed-child slot under its mutex and then falls back to the recorded PID. Whenever a process
 * turns out to be gone, its PID and heartbeat files are removed, so later checks start clean.
 */
#include "runtime/service_control.hpp"

#include "core/utf8.hpp"
#include "data/paths.hpp"
#include "data/root_lease.hpp"
#include "runtime/heartbeat.hpp"
#include "runtime/managed_child.hpp"
#include "runtime/process_control.hpp"
#include "runtime/run_files.hpp"
#include "runtime/workspace_port.hpp"

namespace zv::runtime {

namespace {

void remove_run_files(const std::string& ws) {
  remove_file_quietly(service_pid_file(ws));
  remove_heartbeat_file(ws);
}

ServiceStatus stopped_status(const std::string& ws) {
  return build_service_status(ws, false, std::nullopt, path_text(service_pid_file(ws)));
}

// What the managed child says about the workspace, when it is this workspace's.
enum class Managed { NotOurs, Running, Exited };

// An exited child is released and the slot emptied, so the next call for this workspace gets
// NotOurs and goes by the PID file.
Managed check_managed_child(const std::string& ws, uint32_t& pid) {
  auto& slot = managed_child();
  std::lock_guard lock(slot.mutex);
  if (!slot.process || slot.process->workspace_id != ws) return Managed::NotOurs;
  pid = slot.process->pid;
  if (!managed_child_exited(*slot.process)) return Managed::Running;
  release_managed_process(std::move(*slot.process));
  slot.process.reset();
  return Managed::Exited;
}

}  // namespace

Result<ServiceStatus> zelmorvin_service_stop(const std::string& workspace_id) {
  // The lease is obtained before anything else, and from here on the checked id is used, not the
  // argument.
  ZV_TRY(lease, data::RootLease::for_writer());
  ZV_TRY(checked, data::checked_workspace(workspace_id));
  const std::string& ws = checked.id;
  std::optional<uint16_t> port = read_workspace_api_port(ws);
  uint16_t effective_port = port.value_or(kDefaultApiPort);

  auto& slot = managed_child();
  {
    // The lock is held through the whole stop, so a status check waits instead of seeing a
    // half-stopped child.
    std::lock_guard lock(slot.mutex);
    if (slot.process && slot.process->workspace_id == ws) {
      ManagedProcess process = std::move(*slot.process);
      slot.process.reset();
      stop_and_reap(process, port);
      remove_file_quietly(service_pid_file(ws));
      // The wait uses the default port when the workspace has none recorded, while stop_and_reap
      // gets the port exactly as it was read.
      wait_for_port_free(effective_port);
      remove_heartbeat_file(ws);
      return stopped_status(ws);
    }
  }

  auto record = read_pid_file(ws);
  if (auto process = record ? open_recorded(*record) : std::nullopt) {
    // A failed graceful stop returns before the run files are removed, so the record stays for
    // another attempt.
    if (auto stopped = graceful_stop(*process, port); !stopped)
      return fail("failed to stop service: " + stopped.error());
  }
  remove_run_files(ws);
  wait_for_port_free(effective_port);
  return stopped_status(ws);
}

Result<ServiceStatus> zelmorvin_service_status(const std::string& workspace_id) {
  ZV_TRY(checked, data::checked_workspace(workspace_id));
  const std::string& ws = checked.id;
  std::string pid_text = path_text(service_pid_file(ws));
  uint32_t managed_pid = 0;
  switch (check_managed_child(ws, managed_pid)) {
    case Managed::Running:
      return build_service_status(ws, true, managed_pid, pid_text);
    case Managed::Exited:
      remove_run_files(ws);
      return stopped_status(ws);
    case Managed::NotOurs:
      break;
  }
  auto record = read_pid_file(ws);
  if (!record) return stopped_status(ws);
  if (is_pid_file_valid(*record)) return build_service_status(ws, true, record->pid, pid_text);
  // A record that is_pid_file_valid rejects is treated as stale, and its files are removed.
  remove_run_files(ws);
  return stopped_status(ws);
}

Result<bool> zelmorvin_check_pid_alive(const std::string& workspace_id) {
  ZV_TRY(checked, data::checked_workspace(workspace_id));
  const std::string& ws = checked.id;
  uint32_t managed_pid = 0;
  switch (check_managed_child(ws, managed_pid)) {
    case Managed::Running:
      return true;
    case Managed::Exited:
      remove_run_files(ws);
      return false;
    case Managed::NotOurs:
      break;
  }
  auto record = read_pid_file(ws);
  if (!record) return false;
  auto process = open_recorded(*record);
  if (!process) {
    remove_run_files(ws);
    return false;
  }
  // Only a true answer stops the process; any other answer keeps it counted as alive. The stop's
  // result is ignored, and the files are removed either way.
  if (is_heartbeat_stale(ws) == true) {
    (void)graceful_stop(*process, read_workspace_api_port(ws));
    remove_run_files(ws);
    return false;
  }
  return true;
}

}  // namespace zv::runtime
