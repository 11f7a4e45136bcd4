#pragma once
// Backends for the start-up tests: the fake backend run as the shipped server (so its argument
// list has the backend's shape), and a server that answers /api/health with a fixed body.

#include <chrono>
#include <deque>
#include <thread>

#include "core/http_client.hpp"
#include "core/subprocess.hpp"
#include "data/paths.hpp"
#include "support/fixtures.hpp"
#include "support/free_port.hpp"
#include "support/http_test_server.hpp"
#include "support/temp_env.hpp"

namespace zv::test {

// A server answering GET /api/health with `status` and `body` ("{pid}" becomes its pid).
inline std::unique_ptr<HttpTestServer> fixed_health_server(int status, const std::string& body) {
  return std::make_unique<HttpTestServer>(
      "127.0.0.1", std::vector<std::string>{"python3", fixture_path("fixed_health_server.py"),
                                            std::to_string(status), body});
}

class StartupTest : public TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    server_dir_ = base_ / "server";
    install_fake_server(server_dir_);
    server_var_.emplace("ZELMORVIN_BUNDLED_SERVER_DIR", server_dir_.string());
  }
  void TearDown() override {
    for (auto& child : backends_) {
      child.kill(SIGKILL);
      child.wait();
    }
    server_var_.reset();
    TempEnvTest::TearDown();
  }

  // Starts the fake backend of workspace `id` on `port` and waits until it answers.
  Child& start_backend(const std::string& id, uint16_t port,
                       std::vector<std::pair<std::string, std::string>> env = {}) {
    auto dir = data::workspace_dir(id);
    fs::create_directories(dir);
    SpawnOptions o;
    o.argv = {(server_dir_ / "zelmorvin-server").string(), "serve"};
    o.cwd = dir;
    o.set_env("FAKE_BACKEND_PORT", std::to_string(port));
    for (auto& [k, v] : env) o.set_env(k, v);
    auto child = spawn(o);
    EXPECT_TRUE(child) << (child ? "" : child.error());
    backends_.push_back(std::move(*child));
    HttpRequest probe;
    probe.url = "http://127.0.0.1:" + std::to_string(port) + "/api/health";
    probe.use_proxy = false;
    probe.timeout = std::chrono::seconds(1);
    for (int i = 0; i < 100 && !http_request(probe); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return backends_.back();
  }

  std::string autostart_log() { return read_file(root_ / "logs" / "autostart.log"); }

  fs::path server_dir_;
  std::optional<EnvVar> server_var_;
  std::deque<Child> backends_;  // stable references
};

}  // namespace zv::test
