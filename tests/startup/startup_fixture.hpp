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
    for (auto& backend : backends_) {
      backend.child.kill(SIGKILL);
      backend.child.wait();
    }
    ShippedServerTest::TearDown();
  }

  struct Backend {
    Child child;
    uint16_t port = 0;
  };

  // Starts the fake backend of workspace `id` on a port of its own (written to the workspace's
  // .env) and waits until it listens.
  Backend& start_backend(const std::string& id,
                         std::vector<std::pair<std::string, std::string>> env = {}) {
    SpawnOptions o;
    o.argv = {(server_ / "zelmorvin-server").string(), "serve"};
    o.err = Stdio::null();
    for (auto& [k, v] : env) o.set_env(k, v);
    HeldPort port;
    Child child = spawn_fake_backend(std::move(o), data::workspace_dir(id), port);
    backends_.push_back({std::move(child), port.port()});
    return backends_.back();
  }

  std::string autostart_log() { return read_file(root_ / "logs" / "autostart.log"); }

  std::deque<Backend> backends_;  // stable references
};

}  // namespace zv::test
