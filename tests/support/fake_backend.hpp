#pragma once
// Runs tests/fixtures/fake_backend.py as the backend would run: from a workspace folder, with the
// backend's command line, on a free port. The child is killed and reaped when the value goes.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/http_client.hpp"
#include "core/subprocess.hpp"
#include "support/fixtures.hpp"
#include "support/free_port.hpp"

namespace zv::test {

// Whether /api/health answers within `timeout`.
inline bool wait_for_health(uint16_t port,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/api/health";
    request.timeout = std::chrono::seconds(1);
    request.use_proxy = false;
    if (auto r = http_request(request); r && r->status == 200) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Writes `API_PORT=<port>` into the workspace's .env.
inline void write_workspace_port(const fs::path& workspace, uint16_t port) {
  fs::create_directories(workspace);
  std::ofstream(workspace / ".env") << "API_PORT=" << port << "\n";
}

class FakeBackend {
 public:
  // `python` is a link to tests/fixtures/fake_python (see install_fake_python); the process
  // runs `<python> -m zelmorvin.main serve` in `workspace` with the switches in `env`.
  FakeBackend(const fs::path& python, const fs::path& workspace,
              std::vector<std::pair<std::string, std::string>> env = {}) {
    SpawnOptions o;
    o.argv = {python.string(), "-m", "zelmorvin.main", "serve"};
    o.cwd = workspace;
    o.out = Stdio::null();
    o.err = Stdio::null();
    for (auto& [k, v] : env) o.set_env(k, v);
    auto child = spawn(o);
    if (child) child_ = std::move(child).value();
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
