#pragma once
// Backends for the start-up tests: the fake backend run as the shipped server (so its argument
// list has the backend's shape), and a server that answers /api/health with a fixed body.

#include <deque>

#include "core/subprocess.hpp"
#include "data/paths.hpp"
#include "support/fake_backend.hpp"
#include "support/fixtures.hpp"
#include "support/free_port.hpp"
#include "support/http_test_server.hpp"
#include "support/shipped_server.hpp"

namespace zv::test {

// A server answering GET /api/health with `status` and `body` ("{pid}" becomes its pid).
inline std::unique_ptr<HttpTestServer> fixed_health_server(int status, const std::string& body) {
  return std::make_unique<HttpTestServer>(
      "127.0.0.1", std::vector<std::string>{"python3", fixture_path("fixed_health_server.py"),
                                            std::to_string(status), body});
}

class StartupTest : public ShippedServerTest {
 protected:
  void SetUp() override {
    ShippedServerTest::SetUp();
    install_fake_server(server_);
  }
  void TearDown() override {
    for (auto& child : backends_) {
      child.kill(SIGKILL);
      child.wait();
    }
    ShippedServerTest::TearDown();
  }

  // Starts the fake backend of workspace `id` on `port` and waits until it answers.
  Child& start_backend(const std::string& id, uint16_t port,
                       std::vector<std::pair<std::string, std::string>> env = {}) {
    auto dir = data::workspace_dir(id);
    fs::create_directories(dir);
    SpawnOptions o;
    o.argv = {(server_ / "zelmorvin-server").string(), "serve"};
    o.cwd = dir;
    o.set_env("FAKE_BACKEND_PORT", std::to_string(port));
    for (auto& [k, v] : env) o.set_env(k, v);
    auto child = spawn(o);
    EXPECT_TRUE(child) << (child ? "" : child.error());
    backends_.push_back(std::move(*child));
    wait_for_health(port);
    return backends_.back();
  }

  std::string autostart_log() { return read_file(root_ / "logs" / "autostart.log"); }

  std::deque<Child> backends_;  // stable references
};

}  // namespace zv::test
