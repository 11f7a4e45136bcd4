// Ending one backend process: the shutdown request, then signals.
#include <signal.h>

#include <cerrno>
#include <thread>

#include "core/http_client.hpp"
#include "core/subprocess.hpp"
#include "runtime/heartbeat.hpp"
#include "runtime/process_control.hpp"
#include "runtime/workspace_port.hpp"

namespace zv::runtime {

namespace {

using namespace std::chrono_literals;

constexpr auto kPollInterval = 200ms;

// Checks up to `checks` times, sleeping between checks (and after the last).
bool gone_within(uint32_t pid, int checks) {
  for (int i = 0; i < checks; ++i) {
    if (!is_pid_running(pid)) return true;
    std::this_thread::sleep_for(kPollInterval);
  }
  return false;
}

// Signals only a plain positive pid: a larger number would name a process group.
int send_signal(uint32_t pid, int sig) {
  if (pid == 0 || pid > static_cast<uint32_t>(INT32_MAX)) return ESRCH;
  return ::kill(static_cast<pid_t>(pid), sig) == 0 ? 0 : errno;
}

bool shutdown_accepted(uint16_t port) {
  HttpRequest request;
  request.method = "POST";
  request.url = "http://127.0.0.1:" + std::to_string(port) + "/api/shutdown";
  request.timeout = 3s;
  request.use_proxy = false;
  auto response = http_request(request);
  return response && response->status >= 200 && response->status <= 299;
}

}  // namespace

Status kill_pid(uint32_t pid) {
  if (pid == 0) return {};
  send_signal(pid, SIGTERM);
  if (gone_within(pid, 10)) return {};
  int err = send_signal(pid, SIGKILL);
  if (err != 0 && is_pid_running(pid)) return fail("kill -KILL failed: " + os_error_text(err));
  return {};
}

Status graceful_stop_pid(uint32_t pid, std::optional<uint16_t> port) {
  if (!is_pid_running(pid)) return {};
  if (shutdown_accepted(port.value_or(kDefaultApiPort)) && gone_within(pid, 25)) return {};
  if (!is_pid_running(pid)) return {};
  ZV_CHECK(kill_pid(pid));
  if (gone_within(pid, 10) || !is_pid_running(pid)) return {};
  return fail("pid " + std::to_string(pid) + " still running after graceful + forced stop");
}

Status stop_service_pid_entry(const ServicePidEntry& entry, std::optional<uint16_t> port) {
  if (is_pid_file_valid(entry)) ZV_CHECK(graceful_stop_pid(entry.pid, port));
  remove_file_quietly(entry.pid_file);
  remove_heartbeat_file(entry.workspace_id);
  return {};
}

}  // namespace zv::runtime
