// Ending one backend process: the shutdown request, then signals.
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>

#include "core/http_client.hpp"
#include "core/subprocess.hpp"
#include "runtime/heartbeat.hpp"
#include "runtime/process_control.hpp"
#include "runtime/workspace_port.hpp"

namespace zv::runtime {

namespace {

using namespace std::chrono_literals;

// Interval between liveness checks while waiting for a process to end.
constexpr auto kPollInterval = 200ms;
// How long a process gets after TERM before KILL follows.
constexpr auto kAfterTerm = 2s;

std::atomic<std::chrono::milliseconds>& shutdown_grace() {
  // The grace is atomic so that `set_shutdown_grace` and a stop running on another thread can both
  // touch it.
  static std::atomic<std::chrono::milliseconds> grace{5s};
  return grace;
}

// Checks every poll interval until `wait` has been slept (a check right after the last sleep
// is the caller's).
bool gone_within(const ProcessHandle& process, std::chrono::milliseconds wait) {
  // For example, a wait of 2 s at 200 ms gives 10 checks, at 0 through 1.8 s. It returns false
  // without checking again at 2 s.
  for (auto slept = 0ms; slept < wait; slept += kPollInterval) {
    if (!process.running()) return true;
    std::this_thread::sleep_for(kPollInterval);
  }
  return false;
}

std::function<void(uint32_t)>& before_forced_kill() {
  // Empty unless `set_before_forced_kill` installed a hook.
  static std::function<void(uint32_t)> hook;
  return hook;
}

bool shutdown_accepted(uint16_t port) {
  HttpRequest request;
  request.method = "POST";
  request.url = "http://127.0.0.1:" + std::to_string(port) + "/api/shutdown";
  // The 3 s timeout keeps an unresponsive backend from stalling the stop. The proxy is bypassed
  // because the target is loopback.
  request.timeout = 3s;
  request.use_proxy = false;
  auto response = http_request(request);
  // Any 2xx status counts as accepted. A transport failure or any other status leads on to
  // signals.
  return response && response->status >= 200 && response->status <= 299;
}

}  // namespace

void set_before_forced_kill(std::function<void(uint32_t pid)> hook) {
  before_forced_kill() = std::move(hook);
}

void set_shutdown_grace(std::chrono::milliseconds grace) {
  shutdown_grace() = grace;
}

bool force_kill(const ProcessHandle& process) {
  // The hook runs before the signal, so a test can let the pid be reused first. The signal still
  // goes through the handle to the held process.
  if (const auto& hook = before_forced_kill()) hook(process.pid());
  return process.signal(SIGKILL);
}

Status kill_process(const ProcessHandle& process) {
  // The result of TERM is ignored. If TERM was not delivered, the wait simply runs out and KILL
  // follows.
  process.signal(SIGTERM);
  if (gone_within(process, kAfterTerm)) return {};
  // A KILL that was not delivered is an error only while the process still runs. One that ended
  // meanwhile counts as stopped.
  if (!force_kill(process) && process.running())
    return fail("kill -KILL failed: " + os_error_text(errno));
  return {};
}

Status graceful_stop(const ProcessHandle& process, std::optional<uint16_t> port) {
  if (!process.running()) return {};
  // Without a port, the default API port is used. A refused request, or a process still alive
  // after the grace, falls through to signals.
  if (shutdown_accepted(port.value_or(kDefaultApiPort)) && gone_within(process, shutdown_grace()))
    return {};
  // The process may have ended after the last poll, and then no signal is needed.
  if (!process.running()) return {};
  ZV_CHECK(kill_process(process));
  // After KILL, it waits up to 2 s more. The final `running()` is the check after the last sleep
  // that `gone_within` leaves to its caller.
  if (gone_within(process, kAfterTerm) || !process.running()) return {};
  return fail("pid " + std::to_string(process.pid()) +
              " still running after graceful + forced stop");
}

Status stop_service_pid_entry(const ServicePidEntry& entry, std::optional<uint16_t> port) {
  // A record whose process is gone or no longer ours is simply cleaned up. A failed stop returns
  // before the files are removed, so they stay.
  if (auto process = open_recorded(entry)) ZV_CHECK(graceful_stop(*process, port));
  remove_file_quietly(entry.pid_file);
  remove_heartbeat_file(entry.workspace_id);
  return {};
}

}  // namespace zv::runtime
