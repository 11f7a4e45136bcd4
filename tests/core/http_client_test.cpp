#include "core/http_client.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>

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
  EXPECT_EQ(refused.error(),
            "redirect not followed: the server answered HTTP 307 with a redirect to " +
                server.url() + ", outside what this request may reach");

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

// The URL parser takes some control characters (C1, separators, bidirectional marks) for
// ordinary bytes of a path: none reaches a request line.
TEST(HttpClientTest, UrlsWithControlCharactersAreRefused) {
  test::HttpTestServer server;
  for (const char* c : {"\n", "\x7f", "\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xae", "\xef\xbb\xbf"}) {
    HttpRequest request;
    request.url = server.url("/echo") + "?q=" + c;
    auto r = http_request(request);
    ASSERT_FALSE(r) << testing::PrintToString(c);
    EXPECT_EQ(r.error(), "invalid URL: control characters are not allowed");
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

// A second server on another port, and the first one under another host name, are both other
// origins: the caller's credentials and body stay behind, whatever the redirect's code.
TEST(HttpClientTest, RedirectsToAnotherOriginCarryNoCredentialsNorBody) {
  test::HttpTestServer server;
  test::HttpTestServer other_port;
  const std::vector<std::pair<std::string, std::string>> credentials = {
      {"Authorization", "Bearer secret"},
      {"Cookie", "session=secret"},
      {"Proxy-Authorization", "Basic c2VjcmV0"},
      {"X-Api-Key", "secret"},
      {"X-Goog-Api-Key", "secret"},
      {"Private-Token", "secret"},
  };
  struct Target {
    std::string url;
    bool same_origin;
  };
  const Target targets[] = {
      {server.url("/echo"), true},
      {"/echo", true},
      {other_port.url("/echo"), false},
      {server.url("/echo", "localhost"), false},
      // Away and back again: what was left behind does not come back.
      {server.url("/redirect?code=307&to=" + url_encode_component(server.url("/echo")),
                  "localhost"),
       false},
  };
  for (long code : {301, 302, 303, 307, 308}) {
    for (const Target& target : targets) {
      HttpRequest req;
      req.method = "POST";
      req.url = server.url("/redirect?code=" + std::to_string(code) +
                           "&to=" + url_encode_component(target.url));
      req.headers = credentials;
      req.headers.emplace_back("Accept", "application/json");
      req.body = "secret body";
      Json doc = echo(req);
      const std::string where = std::to_string(code) + " to " + target.url;
      const bool keeps_method = code == 307 || code == 308;
      EXPECT_EQ(doc["method"], keeps_method ? "POST" : "GET") << where;
      EXPECT_EQ(doc["hasBody"], keeps_method && target.same_origin) << where;
      EXPECT_EQ(doc["headers"]["accept"], "application/json") << where;
      for (const auto& [name, value] : credentials) {
        std::string key = name;
        std::transform(key.begin(), key.end(), key.begin(), ::tolower);
        EXPECT_EQ(doc["headers"].contains(key), target.same_origin) << where << ": " << name;
      }
    }
  }
}

TEST(HttpClientTest, UserInformationInAUrlNeverBecomesCredentials) {
  test::HttpTestServer server;
  const std::string with_user = "http://user:pass@127.0.0.1:" + std::to_string(server.port());
  for (const std::string& url :
       {with_user + "/echo",
        server.url("/redirect?to=" + url_encode_component(with_user + "/echo")),
        server.url("/redirect?to=" +
                   url_encode_component(
                       "http://user:pass@localhost:" + std::to_string(server.port()) + "/echo"))}) {
    HttpRequest req;
    req.url = url;
    Json doc = echo(req);
    EXPECT_EQ(doc["target"], "/echo") << url;
    EXPECT_FALSE(doc["headers"].contains("authorization")) << url;
  }
}

TEST(HttpClientTest, AHeadThatNeverCompletesEndsAtTheHeadLimit) {
  test::HttpTestServer server;
  HttpRequest req;
  req.url = server.url("/slow-head?delay_ms=50");
  req.head_timeout = 500ms;
  auto whole = http_request(req);
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error(), "no complete response head within 500 ms");
  bool head_seen = false;
  auto streamed = http_request_streaming(
      req,
      [&](const HttpResponse&) {
        head_seen = true;
        return true;
      },
      [](std::string_view) { return true; });
  ASSERT_FALSE(streamed);
  EXPECT_EQ(streamed.error(), "no complete response head within 500 ms");
  EXPECT_FALSE(head_seen);
}

// The head limit is for the head: a body may take longer, unless the caller sets an idle limit.
TEST(HttpClientTest, ABodyKeepsItsOwnTimeRules) {
  test::HttpTestServer server;
  // The body's end comes 3.5 s after its start: past the head limit whatever the machine's load.
  HttpRequest slow_body;
  slow_body.url = server.url("/stream?ascii=1&total=10&piece=10&delay_ms=3500");
  slow_body.head_timeout = 3s;
  auto r = http_request(slow_body);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->body, "abcdefghij");

  HttpRequest stalled;
  stalled.url = server.url("/declared?length=100");
  stalled.idle_timeout = 300ms;
  auto idle = http_request(stalled);
  ASSERT_FALSE(idle);
  EXPECT_EQ(idle.error(), "no data received for 300 ms");
}

// A followed redirect starts the idle clock again: a hop slower than the idle limit is no pause
// of the body that follows it, which then flows steadily (a short lead after its head, pieces
// 100 ms apart) and arrives whole.
TEST(HttpClientTest, ARedirectHopSlowerThanTheIdleLimitIsNoPauseOfTheBody) {
  test::HttpTestServer server;
  const std::string body = "/stream?ascii=1&total=30&piece=10&lead_ms=100&delay_ms=100";
  HttpRequest req;
  req.url = server.url("/redirect?code=302&delay_ms=1500&to=" + url_encode_component(body));
  req.idle_timeout = 1s;
  std::string streamed;
  auto r = http_request_streaming(
      req, [](const HttpResponse&) { return true; },
      [&](std::string_view chunk) {
        streamed += chunk;
        return true;
      });
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(streamed, "abcdefghijabcdefghijabcdefghij");
}

TEST(HttpClientTest, BodiesAreLimitedWhileTheyAreRead) {
  constexpr uint64_t kMiB = 1 << 20;
  // Whatever the socket buffers held besides.
  constexpr uint64_t kSlack = 32 * kMiB;
  struct Case {
    std::optional<uint64_t> limit;
    bool streamed;
    std::string error;
  };
  const Case cases[] = {
      {std::nullopt, false, "response body larger than the limit of 64 MiB"},
      {3 * kMiB, false, "response body larger than the limit of 3 MiB"},
      {3 * kMiB, true, "response body larger than the limit of 3 MiB"},
      {1000, true, "response body larger than the limit of 1000 B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const uint64_t limit = c.limit.value_or(kMaxHeldBodyBytes);
    test::HttpTestServer server;
    // The stream ends by itself past the limit and the slack, so a client that does not stop
    // at its limit ends too (and holds no more than that).
    HttpRequest req;
    req.url = server.url("/stream?endless=1&ascii=1&piece=1048576&cap=" +
                         std::to_string(limit + kSlack + kMiB));
    req.max_body_bytes = c.limit;
    uint64_t delivered = 0;
    auto r = c.streamed ? http_request_streaming(
                              req, [](const HttpResponse&) { return true; },
                              [&](std::string_view chunk) {
                                delivered += chunk.size();
                                return true;
                              })
                        : http_request(req);
    ASSERT_FALSE(r) << "the whole body was read";
    EXPECT_EQ(r.error(), c.error);
    // A streamed body is handed over up to the limit, not a byte further.
    if (c.streamed) {
      EXPECT_EQ(delivered, limit);
    }
    EXPECT_LT(server.endless_bytes_written(), limit + kSlack);
  }

  // A declared length past the limit is refused before anything of the body is read; a body
  // of exactly the limit is whole.
  test::HttpTestServer server;
  HttpRequest declared;
  declared.url = server.url("/declared?length=" + std::to_string(uint64_t{1} << 40));
  declared.timeout = 60s;
  auto refused = http_request(declared);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "response body larger than the limit of 64 MiB");
  for (const char* path : {"/bytes?n=5000", "/stream?ascii=1&total=5000&piece=700"}) {
    HttpRequest exact;
    exact.url = server.url(path);
    exact.max_body_bytes = 5000;
    auto whole = http_request(exact);
    ASSERT_TRUE(whole) << path << ": " << whole.error();
    EXPECT_EQ(whole->body.size(), 5000u);
    exact.max_body_bytes = 4999;
    auto over = http_request(exact);
    ASSERT_FALSE(over) << path;
    EXPECT_EQ(over.error(), "response body larger than the limit of 4.88 KiB");
  }
}

// HEAD answers, interim (1xx), 204 and 304 answers carry no body: the length their head
// declares is that of the resource, and no body limit refuses them.
TEST(HttpClientTest, AnswersWithoutABodyAreNotHeldToTheBodyLimit) {
  test::HttpTestServer server;
  const std::string kHuge = std::to_string(200 * (uint64_t{1} << 20));
  struct Case {
    std::string method;
    std::string path;
    long status;  // 0: refused for its declared length
  };
  const Case cases[] = {
      {"HEAD", "/declared?length=" + kHuge, 200},
      {"GET", "/declared?code=204&length=" + kHuge, 204},
      {"GET", "/declared?code=304&length=" + kHuge, 304},
      {"GET", "/interim?length=" + kHuge, 200},
      {"GET", "/declared?length=" + kHuge, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    HttpRequest req;
    req.method = c.method;
    req.url = server.url(c.path);
    auto r = http_request(req);
    if (c.status == 0) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "response body larger than the limit of 64 MiB");
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, c.status);
  }
}

// A header is sent as given or not at all: a NUL would cut it short (or cut a name into
// another one), so a request holding one is refused before anything is sent.
TEST(HttpClientTest, HeadersWithANulAreRefusedNotCut) {
  test::HttpTestServer server;
  using namespace std::string_literals;
  const std::pair<std::string, std::string> headers[] = {
      {"X-Token", "abc\0def"s},
      {"X-Token\0Other"s, "abc"},
      {"X-Token", "\0"s},
  };
  for (const auto& header : headers) {
    HttpRequest req;
    req.url = server.url("/echo");
    req.headers = {header};
    auto r = http_request(req);
    ASSERT_FALSE(r) << "sent as " << r->body;
    EXPECT_EQ(r.error(), "invalid header: " + header.first);
  }
}

// A head with a header line past the client's limit is named as such (the client itself calls
// it running out of memory).
TEST(HttpClientTest, AnOversizedResponseHeaderIsNamedAsSuch) {
  test::HttpTestServer server;
  HttpRequest req;
  req.url = server.url("/big-header?bytes=" + std::to_string(CURL_MAX_HTTP_HEADER + 1));
  auto r = http_request(req);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "response header too large (a header line passes 100 KiB)");
  req.url = server.url("/big-header?bytes=1000");
  EXPECT_TRUE(http_request(req));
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
