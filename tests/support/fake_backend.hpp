#pragma once
// Runs tests/fixtures/fake_backend.py as the backend would run: from a workspace folder, with the
// backend's command line, on a held port. Starting blocks until the fake reports that it
// listens; the child is killed and reaped when the value goes.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/http_client.hpp"
#include "core/subprocess.hpp"
#include "runtime/process_control.hpp"
#include "support/fixtures.hpp"
#include "support/free_port.hpp"
#include "support/wait_until.hpp"

namespace zv::test {

inline bool health_answers(uint16_t port) {
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(port) + "/api/health";
  request.timeout = std::chrono::seconds(5);
  request.use_proxy = false;
  auto r = http_request(request);
  return r && r->status == 200;
}

// Waits until /api/health answers on `port` (true) or the backend `pid` has ended (false).
inline bool wait_for_health(uint16_t port, uint32_t pid) {
  bool answered = false;
  wait_until([&] { return (answered = health_answers(port)) || !runtime::is_pid_running(pid); });
  return answered;
}

// Writes `API_PORT=<port>` into the workspace's .env.
inline void write_workspace_port(const fs::path& workspace, uint16_t port) {
  fs::create_directories(workspace);
  std::ofstream(workspace / ".env") << "API_PORT=" << port << "\n";
}

// Starts a fake backend with `o` in `workspace` on `port` (written to its .env) and returns once
// it listens. When another process took the port between its release and the fake's bind, the
// fake is started once more on a fresh port.
inline Child spawn_fake_backend(SpawnOptions o, const fs::path& workspace, HeldPort& port) {
  o.cwd = workspace;
  o.out = Stdio::pipe();
  for (int attempt = 0;; ++attempt) {
    write_workspace_port(workspace, port.port());
    port.release();
    auto spawned = spawn(o);
    if (!spawned) {
      ADD_FAILURE() << spawned.error();
      return Child();
    }
    Child child = std::move(spawned).value();
    std::string line;
    char c;
    while (::read(child.stdout_fd(), &c, 1) == 1 && c != '\n') line += c;
    if (line.starts_with("fake backend listening on")) return child;
    ExitStatus status = child.wait();
    if (status.code != kPortBusyExit || attempt > 0) {
      ADD_FAILURE() << "the fake backend ended before it listened: " << status.describe();
      return child;
    }
    port.renew();
  }
}

class FakeBackend {
 public:
  // `python` is a link to tests/fixtures/fake_python (see install_fake_python); the process
  // runs `<python> -m zelmorvin.main serve` in `workspace` with the switches in `env`.
  FakeBackend(const fs::path& python, const fs::path& workspace, HeldPort& port,
              std::vector<std::pair<std::string, std::string>> env = {}) {
    SpawnOptions o;
    o.argv = {python.string(), "-m", "zelmorvin.main", "serve"};
    o.err = Stdio::null();
    for (auto& [k, v] : env) o.set_env(k, v);
    child_ = spawn_fake_backend(std::move(o), workspace, port);
  }
  FakeBackend(const FakeBackend&) = delete;
  FakeBackend& operator=(const FakeBackend&) = delete;
  ~FakeBackend() {
    child_.kill(SIGKILL);
    child_.wait();
  }
  uint32_t pid() const { return static_cast<uint32_t>(child_.pid()); }
  Child& child() { return child_; }

 private:
  Child child_;
};

}  // namespace zv::test
