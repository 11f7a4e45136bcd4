#pragma once
// Starts tests/fixtures/http_test_server.py on a free port for one test and stops it after.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/http_client.hpp"
#include "core/subprocess.hpp"

namespace zv::test {

class HttpTestServer {
 public:
  // `host` is the address to bind ("127.0.0.1" or "::1").
  explicit HttpTestServer(std::string host = "127.0.0.1")
      : HttpTestServer(
            host,
            {"python3", std::string(ZV_SOURCE_DIR) + "/tests/fixtures/http_test_server.py", host}) {
  }
  // Another server program bound to `host` that prints its port on its first output line.
  HttpTestServer(std::string host, std::vector<std::string> argv) : host_(std::move(host)) {
    SpawnOptions o;
    o.argv = std::move(argv);
    o.out = Stdio::pipe();
    auto child = spawn(o);
    if (!child) {
      ADD_FAILURE() << child.error();
      return;
    }
    child_ = std::move(*child);
    std::string line;
    char c;
    while (::read(child_.stdout_fd(), &c, 1) == 1 && c != '\n') line += c;
    port_ = line.empty() ? 0 : std::stoi(line);
    if (port_ == 0) ADD_FAILURE() << "test server did not start";
  }
  ~HttpTestServer() {
    if (child_.pid() > 0) {
      child_.kill(SIGKILL);
      child_.wait();
    }
  }
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  int port() const { return port_; }
  // Base URL with the host as given ("http://127.0.0.1:PORT").
  std::string url(const std::string& path = "", const std::string& host = "") const {
    std::string h = host.empty() ? host_ : host;
    if (h.find(':') != std::string::npos) h = "[" + h + "]";
    return "http://" + h + ":" + std::to_string(port_) + path;
  }
  // Waits until the client of an endless /stream hung up; the body bytes it had been sent.
  uint64_t endless_bytes_written() const {
    HttpRequest ended;
    ended.url = url("/stream-ended");
    ended.use_proxy = false;
    auto r = http_request(ended);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? std::stoull(r->body) : 0;
  }

 private:
  std::string host_;
  Child child_;
  int port_ = 0;
};

}  // namespace zv::test
