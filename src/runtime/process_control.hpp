#pragma once
// Liveness, identity and termination of backend processes, and the sweep for unrecorded ones.
// A process counts as our backend only when its argument list has the backend's shape and it
// belongs to this user; the application itself is never one.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "runtime/process_handle.hpp"
#include "runtime/run_files.hpp"

namespace zv::runtime {

// The process exists and has not ended (zombies have ended).
bool is_pid_running(uint32_t pid);
// Runs, belongs to this user and has the backend's argument list.
bool is_zelmorvin_process(uint32_t pid);
// The process `pid`, held, when it is a backend of this user that works on the data root in
// use (see `process_uses_root`); checked after it was opened, so the handle holds the process
// the check saw.
std::optional<ProcessHandle> open_backend(uint32_t pid);
// The process a PID file records, held: a backend as `open_backend` takes it whose kernel start
// ticks are the recorded ones, or for a file without ticks, started at `started_at` (within
// 5 s) when a time is recorded.
std::optional<ProcessHandle> open_recorded(const PidFileData& record);
// The PID file still names the process it recorded (`open_recorded`).
bool is_pid_file_valid(const PidFileData& record);

// KILL to a process the last look found running, through its handle: if it ended since, the
// signal reaches no one, whoever has taken its pid. False when it was not delivered.
bool force_kill(const ProcessHandle& process);
// Runs right before each forced kill; tests hand the pid to another process there.
void set_before_forced_kill(std::function<void(uint32_t pid)> hook);

// TERM, up to 2 s for it to end, then KILL: each signal reaches the held process only.
Status kill_process(const ProcessHandle& process);
// Asks the backend on `port` (default 18900) to shut down, waits up to the shutdown grace (5 s)
// for it to end, then `kill_process` and 2 s more.
Status graceful_stop(const ProcessHandle& process, std::optional<uint16_t> port);
// Sets the shutdown grace; tests that need a stop still under way when they act choose theirs.
void set_shutdown_grace(std::chrono::milliseconds grace);
// Stops a recorded service that is still ours and deletes its PID and heartbeat files; the files
// stay when the stop fails.
Status stop_service_pid_entry(const ServicePidEntry& entry, std::optional<uint16_t> port);

// TERM to every backend process of this user that works on the data root in use, 1.5 s, KILL
// to survivors; the pids signalled. Backends of the user's other data roots are left alone.
std::vector<uint32_t> kill_zelmorvin_orphans();

// Binding 127.0.0.1:<port> (with address reuse) succeeds.
bool check_port_available(uint16_t port);
// Polls the port every 500 ms until it is free or 10 s have passed; true when it became free.
bool wait_for_port_free(uint16_t port);

struct ZelmorvinProcess {
  uint32_t pid = 0;
  std::string cmd;
};
void to_json(Json& j, const ZelmorvinProcess& p);

// Running backends of this user started from a virtual environment.
std::vector<ZelmorvinProcess> zelmorvin_list_processes();
// Stops every recorded service that is still ours, then the unrecorded ones; the pids, recorded
// services first, without duplicates.
std::vector<uint32_t> zelmorvin_stop_all_processes();

// Running backends of this user that work on `root`, held: the virtual-environment form first,
// then the shipped server.
std::vector<ProcessHandle> backends_of_root(const std::filesystem::path& root);

// Refuses, naming them, while backends work on `root` (the root in use, held by the caller):
// its recorded services that still run and its unrecorded backend processes.
Status refuse_while_backend_runs(const std::filesystem::path& root);

}  // namespace zv::runtime
