/*
 * Builds the backend health report for the current workspace. diagnose reads the workspace's API
 * port and heartbeat and then settles the case in a fixed order. A fresh heartbeat in a starting
 * phase answers at once. Otherwise a JSON answer from the backend's /api/diagnostics becomes the
 * report. Failing that, a fresh ready heartbeat marks a passing outage, and otherwise the shipped
 * runtime is checked beside a not-running note. Locally built results say "healthy" unless the
 * runtime check fails, and only they fill in the platform.
 */
#include "runtime/python_diagnosis.hpp"

#include <chrono>
#include <iostream>
#include <thread>

#include "core/http_client.hpp"
#include "core/utf8.hpp"
#include "data/http_status_text.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"
#include "data/state_file.hpp"
#include "runtime/heartbeat.hpp"
#include "runtime/tcp_probe.hpp"
#include "runtime/workspace_port.hpp"

namespace zv::runtime {

namespace {

// A full failed round costs at most the 2 s probe, a 6 s request, the 1.5 s pause and another 6 s
// request, about 15.5 s before the local fallback.
constexpr auto kProbeTimeout = std::chrono::seconds(2);
constexpr auto kRequestTimeout = std::chrono::seconds(6);
constexpr auto kRetryPause = std::chrono::milliseconds(1500);
constexpr int kAttempts = 2;
// A heartbeat at most this old (seconds) says the backend is alive.
constexpr double kFreshHeartbeatSecs = 30.0;

constexpr const char* kArch =
#if defined(__x86_64__)
    "x86_64";
#elif defined(__aarch64__)
    "aarch64";
#else
    "unknown";
#endif

std::string trace_id() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  // Milliseconds since the Unix epoch; a clock set before the epoch gives 0.
  return "pydiag-" + std::to_string(ms < 0 ? 0 : ms);
}

PythonDiagnostic local_result(std::string summary, std::vector<PythonContractResult> contracts) {
  PythonDiagnostic d;
  d.summary = std::move(summary);
  d.contracts = std::move(contracts);
  d.environment.platform = std::string("linux-") + kArch;
  return d;
}

PythonContractResult backend_contract(std::string id, std::string code, std::string evidence,
                                      std::string hint) {
  // Backend contracts always warn, never pass or fail, and offer no automatic fix.
  return {std::move(id),         "后端服务", "warn",         std::move(code),
          {std::move(evidence)}, false,      std::move(hint)};
}

PythonContractResult runtime_contract() {
  auto server = data::bundled_backend_dir() / "zelmorvin-server";
  auto internal = data::bundled_backend_dir() / "_internal";
  PythonContractResult c{"C1_BUNDLED_RUNTIME", "内置运行时", "pass", "RUNTIME_OK", {}, false, {}};
  bool has_server = data::path_exists(server);
  bool has_internal = data::path_exists(internal);
  // Linux ships the runtime without a server executable: the service runs from the venv.
  if (has_internal) {
    c.evidence.push_back(has_server ? "binary: " + path_text(server)
                                    : "runtime: " + path_text(internal));
    return c;
  }
  c.status = "fail";
  c.code = "RUNTIME_MISSING";
  c.evidence.push_back("missing: " + path_text(internal));
  c.fix_hint = "请重装 Zelmorvin 以恢复内置运行时";
  return c;
}

// "onnection refused" matches both "Connection refused" and "connection refused".
bool is_refused(const std::string& error) {
  // The last text is libcurl's wording of a refused connection.
  return error.find("onnection refused") != std::string::npos ||
         error.find("No connection") != std::string::npos ||
         error.find("Couldn't connect to server") != std::string::npos;
}

// The backend's own diagnosis, asked at most twice; none when it gave no JSON answer.
std::optional<Json> ask_backend(uint16_t port) {
  // A closed port ends the call here, with no HTTP attempt and no retry.
  if (!tcp_connects(port, kProbeTimeout)) return std::nullopt;
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(port) + "/api/diagnostics";
  request.timeout = kRequestTimeout;
  request.use_proxy = false;
  std::string remembered;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (attempt > 1) std::this_thread::sleep_for(kRetryPause);
    auto response = http_request(request);
    if (!response) {
      // A refused connection returns at once. Any other failure, a non-2xx status or a body that
      // is not JSON is remembered and tried once more, and only the last one is logged.
      if (is_refused(response.error())) {
        std::cerr << "[diagnose] connection refused on port " << port << "\n";
        return std::nullopt;
      }
      remembered = response.error();
    } else if (response->status < 200 || response->status > 299) {
      remembered = "HTTP " + data::http_status_text(response->status);
    } else if (auto document = parse_json(response->body); !document) {
      remembered = "json parse: " + document.error();
    } else {
      return std::move(document).value();
    }
  }
  std::cerr << "[diagnose] backend API unreachable after " << kAttempts
            << " attempts (port=" << port << "): " << remembered << "\n";
  return std::nullopt;
}

PythonDiagnostic diagnose() {
  auto workspace = data::read_state_file().current_workspace_id;
  uint16_t port = kDefaultApiPort;
  std::optional<HeartbeatData> heartbeat;
  // Without a current workspace the default port is asked and there is no heartbeat, so fresh
  // stays false.
  if (workspace) {
    port = read_workspace_api_port(*workspace).value_or(kDefaultApiPort);
    heartbeat = read_heartbeat_file(*workspace);
  }
  bool fresh = heartbeat && heartbeat_age_secs(*heartbeat) <= kFreshHeartbeatSecs;
  std::string port_text = std::to_string(port);

  // Checked before asking the backend, so a service that is still starting is not probed and the
  // report comes back without waiting for timeouts.
  if (fresh && !heartbeat->http_ready &&
      (heartbeat->phase == "initializing" || heartbeat->phase == "starting")) {
    return local_result("healthy",
                        {backend_contract("C0_BACKEND_STARTING", "BACKEND_STARTING",
                                          "phase: " + heartbeat->phase + ", port " + port_text,
                                          "后端正在启动，请稍后再试")});
  }
  if (auto answer = ask_backend(port)) return parse_diagnostics_json(*answer);
  if (fresh && heartbeat->http_ready) {
    return local_result(
        "healthy", {backend_contract(
                       "C0_BACKEND_OFFLINE", "BACKEND_API_UNREACHABLE",
                       "heartbeat ok, port " + port_text + " API unreachable — retrying may help",
                       "后端进程正在运行但 API 暂时不可达，请稍后重试")});
  }
  auto runtime = runtime_contract();
  std::string summary = runtime.status == "fail" ? "broken" : "healthy";
  return local_result(
      summary, {std::move(runtime), backend_contract("C0_BACKEND_OFFLINE", "BACKEND_NOT_RUNNING",
                                                     "port " + port_text + " unreachable",
                                                     "启动后端服务后可获得完整诊断信息")});
}

}  // namespace

PythonDiagnostic diagnose_python_env() {
  std::string trace = trace_id();
  // The trace id is taken before the diagnosis and the timestamp after it. Both are set here on
  // every path, because parse_diagnostics_json and local_result leave them empty.
  PythonDiagnostic d = diagnose();
  d.trace_id = trace;
  d.generated_at = python_diag_generated_at();
  return d;
}

}  // namespace zv::runtime
