// Whether a backend already answering on the workspace's port may stay.
#include <chrono>
#include <iostream>

#include "core/http_client.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "data/app_log.hpp"
#include "data/file_helpers.hpp"
#include "data/http_status_text.hpp"
#include "data/paths.hpp"
#include "runtime/heartbeat.hpp"
#include "runtime/process_control.hpp"
#include "runtime/run_files.hpp"
#include "shell/startup_backend.hpp"

namespace zv::shell {
namespace {

// The version the bundled backend ships with, read from a text file in its folder. None when the
// file is missing or holds only whitespace. A leading v is stripped so it compares with the
// stripped running version.
std::optional<std::string> shipped_backend_version() {
  auto path = data::bundled_backend_dir() / "_internal" / "zelmorvin" / "_bundled_version.txt";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::string text = data::read_text_lossy(path);
  std::string trimmed(trim_unicode(text));
  if (trimmed.empty()) return std::nullopt;
  return strip_version_prefix(trimmed);
}

// A process id as the health answer reports it: a non-negative integer that fits.
std::optional<uint32_t> reported_pid(const Json& body) {
  if (!body.is_object() || !body.contains("pid")) return std::nullopt;
  const Json& pid = body["pid"];
  // Floats such as 12.0 are refused. Values out of range, like -1 or 4294967296, give none rather
  // than a wrapped pid.
  if (!pid.is_number_integer() || pid.is_number_float()) return std::nullopt;
  if (pid.is_number_unsigned()) {
    auto v = pid.get<uint64_t>();
    if (v <= UINT32_MAX) return static_cast<uint32_t>(v);
    return std::nullopt;
  }
  auto v = pid.get<int64_t>();
  if (v >= 0 && v <= UINT32_MAX) return static_cast<uint32_t>(v);
  return std::nullopt;
}

// Drops the pid and heartbeat files of the stopped backend, and of any recorded service whose
// process is no longer running.
void remove_dead_pid_files(uint32_t stopped) {
  for (const auto& entry : runtime::list_service_pids()) {
    auto pid_file = runtime::read_pid_file(entry.workspace_id);
    if (!pid_file) continue;
    if (pid_file->pid == stopped || !runtime::is_pid_running(pid_file->pid)) {
      runtime::remove_file_quietly(runtime::service_pid_file(entry.workspace_id));
      runtime::remove_heartbeat_file(entry.workspace_id);
    }
  }
}

}  // namespace

std::string strip_version_prefix(std::string version) {
  // Example: "vv1.2" gives "1.2", and "vvv" gives "".
  size_t n = version.find_first_not_of('v');
  return n == std::string::npos ? std::string() : version.substr(n);
}

VersionCheck startup_version_check(const std::string& app_version, uint16_t port) {
  HttpRequest request;
  // Loopback with the proxy off, so the check reaches this machine's backend directly.
  request.url = "http://127.0.0.1:" + std::to_string(port) + "/api/health";
  request.timeout = std::chrono::seconds(3);
  request.use_proxy = false;
  auto response = http_request(request);
  if (!response) {
    data::log_to_file("[version_check] health check failed: " + response.error());
    return VersionCheck::NoAnswer;
  }
  // Any non-2xx answer counts as no backend, so a start follows.
  if (response->status < 200 || response->status > 299) {
    data::log_to_file("[version_check] health check non-success: " +
                      data::http_status_text(response->status));
    return VersionCheck::NoAnswer;
  }
  auto parsed = parse_json(response->body);
  // A backend that answers 2xx but not with JSON is left running.
  if (!parsed) return VersionCheck::Keep;
  Json& body = *parsed;

  std::string backend;
  if (body.is_object() && body.contains("version") && body["version"].is_string())
    backend = body["version"].get<std::string>();
  backend = strip_version_prefix(backend);
  std::string desktop = strip_version_prefix(app_version);
  // An unknown version or a dev build is kept. So is one that matches the desktop once both lose
  // their leading v, e.g. "v1.4.0" against "1.4.0".
  if (backend.empty() || backend == "0.0.0-dev" || backend == desktop) return VersionCheck::Keep;

  auto shipped = shipped_backend_version();
  // When the bundled backend has the same version as the running one, a restart would bring back
  // that same version, so it stays.
  if (shipped && *shipped == backend) {
    std::cerr << "Version mismatch: backend=" << backend << " desktop=" << desktop
              << ", but bundled backend is also " << *shipped
              << ". Restart would not help — keeping current backend.\n";
    return VersionCheck::Keep;
  }
  std::cerr << "Version mismatch: running=" << backend << " bundled=" << shipped.value_or("?")
            << " desktop=" << desktop << ". Stopping old backend for upgrade...\n";

  auto pid = reported_pid(body);
  // Without a usable pid there is no process to stop, so the old backend keeps running.
  if (!pid) {
    std::cerr << "Cannot determine backend PID from health response; keeping current backend.\n";
    return VersionCheck::Keep;
  }
  // The answer names a pid; only a backend process of this user and data root is stopped on
  // its word.
  auto process = runtime::open_backend(*pid);
  // A pid that open_backend does not accept becomes a failure and takes the same keep path as a
  // failed stop.
  Status stopped = process ? runtime::graceful_stop(*process, port)
                           : Status(fail("process " + std::to_string(*pid) +
                                         " is not a Zelmorvin backend of this user"));
  if (!stopped) {
    std::cerr << "Failed to stop old backend (pid=" << *pid << "): " << stopped.error()
              << ". Keeping current backend.\n";
    return VersionCheck::Keep;
  }
  // Done only after a successful stop, so the new start does not find the old backend's records.
  remove_dead_pid_files(*pid);
  std::cerr << "Old backend (pid=" << *pid
            << ") stopped. New backend will be started automatically.\n";
  return VersionCheck::Stopped;
}

}  // namespace zv::shell
