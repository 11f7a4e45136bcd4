#include "core/http_client.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "support/http_test_server.hpp"
#include "support/temp_env.hpp"

namespace zv {
namespace {

using namespace std::chrono_literals;

std::string header(const HttpResponse& r, const std::string& name) {
  for (const auto& [k, v] : r.headers) {
    if (k == name) return v;
  }
  return "<none>";
}

Json echo(const HttpRequest& req) {
  auto r = http_request(req);
  EXPECT_TRUE(r) << (r ? "" : r.error());
  return r ? Json::parse(r->body) : Json();
}

TEST(HttpClientTest, SendsMethodHeadersAndBodyAsGiven) {
  test::HttpTestServer server;
  struct Case {
    std::string method;
    std::optional<std::string> body;
  };
  for (const Case& c : std::vector<Case>{{"GET", std::nullopt},
                                         {"POST", "{\"a\":1}"},
                                         {"PUT", "x"},
                                         {"PATCH", "y"},
                                         {"DELETE", std::nullopt},
                                         {"POST", ""}}) {
    HttpRequest req;
    req.method = c.method;
    req.url = server.url("/echo");
    req.headers = {{"X-Token", "abc"}};
    req.body = c.body;
    Json doc = echo(req);
    EXPECT_EQ(doc["method"], c.method);
    EXPECT_EQ(doc["headers"]["x-token"], "abc");
    EXPECT_EQ(doc["hasBody"], c.body.has_value()) << c.method;
    EXPECT_EQ(doc["body"], c.body.value_or(""));
    // Nothing of the client's own: no user agent, no form content type, no Expect.
    EXPECT_FALSE(doc["headers"].contains("user-agent"));
    EXPECT_FALSE(doc["headers"].contains("content-type"));
    EXPECT_FALSE(doc["headers"].contains("expect"));
  }
  HttpRequest req;
  req.url = server.url("/echo");
  req.user_agent = "zelmorvin-desktop/1.0";
  EXPECT_EQ(echo(req)["headers"]["user-agent"], "zelmorvin-desktop/1.0");
}

TEST(HttpClientTest, StreamsHeadBeforeChunksAndLowerCasesNames) {
  test::HttpTestServer server;
  HttpRequest req;
  req.url = server.url("/stream?total=200000&piece=997&trailer=1");
  std::vector<std::string> events;
  std::string body;
  auto r = http_request_streaming(
      req,
      [&](const HttpResponse& head) {
        events.push_back("head " + std::to_string(head.status) + " " +
                         header(head, "content-type"));
        return true;
      },
      [&](std::string_view chunk) {
        if (events.back() != "chunk") events.push_back("chunk");
        body.append(chunk);
        return true;
      });
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(events, (std::vector<std::string>{"head 200 text/event-stream", "chunk"}));
  EXPECT_EQ(body.size(), 200000u);
  EXPECT_TRUE(r->body.empty());
  EXPECT_EQ(header(*r, "x-trailer"), "<none>");  // trailers are no part of the head
}

TEST(HttpClientTest, RedirectsAreCheckedHopByHop) {
  test::HttpTestServer server;
  const std::string target = server.url("/echo");
  HttpRequest req;
  req.url = server.url("/redirect?code=307&to=" + url_encode_component(target));
  req.method = "PUT";
  req.body = "kept";
  Json doc = echo(req);
  EXPECT_EQ(doc["method"], "PUT");
  EXPECT_EQ(doc["body"], "kept");

  req.redirect_allowed = [](const std::string& url) {
    return url.find("/echo") == std::string::npos;
  };
  auto refused = http_request(req);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "redirect to " + target + " refused");

  req.follow_redirects = false;
  auto unfollowed = http_request(req);
  ASSERT_TRUE(unfollowed) << unfollowed.error();
  EXPECT_EQ(unfollowed->status, 307);
  EXPECT_EQ(header(*unfollowed, "location"), target);

  HttpRequest to_file;
  to_file.url = server.url("/redirect?to=file:///etc/passwd");
  EXPECT_FALSE(http_request(to_file));
}

TEST(HttpClientTest, FailuresAreErrors) {
  test::HttpTestServer server;
  HttpRequest slow;
  slow.url = server.url("/slow");
  slow.timeout = 300ms;
  auto timed_out = http_request(slow);
  ASSERT_FALSE(timed_out);
  EXPECT_NE(timed_out.error().find("timed out"), std::string::npos) << timed_out.error();

  HttpRequest refused;
  refused.url = "http://127.0.0.1:1/";
  EXPECT_FALSE(http_request(refused));

  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "not a url"}) {
    HttpRequest other;
    other.url = url;
    EXPECT_FALSE(http_request(other)) << url;
  }
}

TEST(HttpClientTest, ProxyFromEnvironmentUnlessDisabled) {
  test::HttpTestServer proxy;
  test::EnvVar http_proxy("http_proxy", proxy.url());
  test::EnvVar no_proxy("no_proxy", std::nullopt);
  test::EnvVar no_proxy_upper("NO_PROXY", std::nullopt);
  HttpRequest req;
  req.url = "http://relay-test.invalid/x";
  req.timeout = 60s;
  EXPECT_EQ(echo(req)["target"], "http://relay-test.invalid/x");
  req.use_proxy = false;
  EXPECT_FALSE(http_request(req));
}

TEST(HttpClientTest, UrlParts) {
  EXPECT_EQ(url_scheme("HTTP://Example.com/"), "http");
  EXPECT_EQ(url_scheme("file:///etc/passwd"), "file");
  EXPECT_EQ(url_scheme("nonsense"), std::nullopt);
  EXPECT_EQ(url_host("http://[::1]:80/x"), "::1");
  EXPECT_EQ(url_host("http://127.0.0.1:80@evil.example/"), "evil.example");
  EXPECT_EQ(url_host("http://localhost.evil.example/"), "localhost.evil.example");
  EXPECT_TRUE(url_has_userinfo("http://127.0.0.1:80@evil.example/"));
  EXPECT_FALSE(url_has_userinfo("http://127.0.0.1:80/"));
  EXPECT_EQ(url_encode_component("a b/ü~"), "a%20b%2F%C3%BC~");
}

}  // namespace
}  // namespace zv
