#include "bridge/http_proxy.hpp"

#include <gtest/gtest.h>

#include "bridge/response_text.hpp"
#include "support/http_test_server.hpp"
#include "support/invoke.hpp"
#include "support/peak_memory.hpp"
#include "support/temp_env.hpp"

namespace zv {
namespace {

class HttpProxyTest : public test::TempEnvTest {
 protected:
  // The command's text, parsed the way the page parses it.
  Json proxy(Json args) {
    auto r = test::invoke("http_proxy_request", std::move(args));
    EXPECT_TRUE(r) << (r ? "" : r.error());
    if (!r) return Json();
    EXPECT_TRUE(r->is_string());
    return Json::parse(r->get<std::string>());
  }
  test::HttpTestServer server_;
};

TEST_F(HttpProxyTest, EveryMethodIsSentAsItself) {
  const std::pair<Json, std::string> cases[] = {
      {nullptr, "GET"},   {"get", "GET"},       {"post", "POST"},       {"PUT", "PUT"},
      {"patch", "PATCH"}, {"Delete", "DELETE"}, {"OPTIONS", "OPTIONS"},
  };
  for (const auto& [method, sent] : cases) {
    Json args{{"url", server_.url("/echo")}, {"method", method}, {"headers", {{"X-Key", "k"}}}};
    if (sent != "GET" && sent != "OPTIONS") args["body"] = "{\"q\":1}";
    Json result = proxy(args);
    ASSERT_EQ(result["status"], 200);
    Json doc = Json::parse(result["body"].get<std::string>());
    EXPECT_EQ(doc["method"], sent) << method;
    EXPECT_EQ(doc["headers"]["x-key"], "k");
    EXPECT_EQ(doc["headers"]["user-agent"], "zelmorvin-desktop/1.0");
    EXPECT_EQ(doc["body"], args.value("body", ""));
  }
}

TEST_F(HttpProxyTest, AnyStatusIsAnswerWithExactText) {
  const std::string body = "{\"error\":\"say \\\"no\\\"\"}\nline two\t中";
  auto r =
      test::invoke("http_proxy_request",
                   {{"url", server_.url("/status?code=401&body=" + url_encode_component(body))}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->get<std::string>(), (Json{{"status", 401}, {"body", body}}.dump()));
  EXPECT_TRUE(r->get<std::string>().starts_with("{\"status\":401,\"body\":\""));
}

TEST_F(HttpProxyTest, RefusesOtherSchemesAndReportsFailures) {
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
    auto r = test::invoke("http_proxy_request", {{"url", url}, {"method", "post"}});
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error(), std::string("HTTP POST failed (") + url + "): URL scheme is not allowed");
  }
  const std::string slow = server_.url("/slow");
  auto timed_out = test::invoke("http_proxy_request", {{"url", slow}, {"timeoutSecs", 1u}});
  ASSERT_FALSE(timed_out);
  EXPECT_TRUE(timed_out.error().starts_with("HTTP GET failed (" + slow + "): "))
      << timed_out.error();

  auto redirected = test::invoke(
      "http_proxy_request", {{"url", server_.url("/redirect?to=file%3A%2F%2F%2Fetc%2Fpasswd")}});
  EXPECT_FALSE(redirected);
}

TEST_F(HttpProxyTest, GetJsonAnswersBodyOfSuccessOnly) {
  auto ok = test::invoke("http_get_json", {{"url", server_.url("/status?code=200&body=not json")}});
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok, "not json");

  const std::string missing = server_.url("/status?code=404&body=x");
  auto not_found = test::invoke("http_get_json", {{"url", missing}});
  ASSERT_FALSE(not_found);
  EXPECT_EQ(not_found.error(), "HTTP GET failed (" + missing +
                                   "): HTTP status client error (404 Not Found) for url (" +
                                   missing + ")");

  auto file = test::invoke("http_get_json", {{"url", "file:///etc/passwd"}});
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "HTTP GET failed (file:///etc/passwd): URL scheme is not allowed");
}

TEST_F(HttpProxyTest, RedirectsToAnotherOriginCarryNoCredentialsNorBody) {
  test::HttpTestServer other_port;
  const std::pair<std::string, bool> targets[] = {
      {server_.url("/echo"), true},
      {server_.url("/echo", "localhost"), false},
      {other_port.url("/echo"), false},
      {"http://user:pass@127.0.0.1:" + std::to_string(server_.port()) + "/echo", true},
  };
  for (long code : {302, 307}) {
    for (const auto& [target, same_origin] : targets) {
      Json result = proxy({{"url", server_.url("/redirect?code=" + std::to_string(code) +
                                               "&to=" + url_encode_component(target))},
                           {"method", "PUT"},
                           {"headers",
                            {{"Authorization", "Bearer secret"},
                             {"Cookie", "session=secret"},
                             {"Proxy-Authorization", "Basic c2VjcmV0"},
                             {"X-Api-Key", "secret"}}},
                           {"body", "secret body"}});
      ASSERT_EQ(result["status"], 200) << target;
      Json doc = Json::parse(result["body"].get<std::string>());
      EXPECT_EQ(doc["hasBody"], same_origin) << code << " to " << target;
      for (const char* name : {"authorization", "cookie", "proxy-authorization", "x-api-key"}) {
        EXPECT_EQ(doc["headers"].contains(name), same_origin) << code << " to " << target << name;
      }
      if (same_origin) {
        EXPECT_EQ(doc["headers"]["authorization"], "Bearer secret");
      }
    }
  }
}

// An endless answer ends at the limit, with the limit named, not when memory runs out; a declared
// length past it is refused before the body is read.
TEST_F(HttpProxyTest, LargeBodiesEndAtTheLimit) {
  constexpr uint64_t kMiB = 1 << 20;
  struct Case {
    std::string command, path;
    bool endless;
  };
  const Case cases[] = {
      {"http_proxy_request", "/stream?endless=1&ascii=1&piece=1048576", true},
      {"http_get_json", "/stream?endless=1&ascii=1&piece=1048576", true},
      {"http_proxy_request", "/declared?length=" + std::to_string(uint64_t{1} << 40), false},
      {"http_get_json", "/declared?length=" + std::to_string(64 * kMiB + 1), false},
  };
  for (const Case& c : cases) {
    test::HttpTestServer server;
    auto r = test::invoke(c.command, {{"url", server.url(c.path)}});
    ASSERT_FALSE(r) << c.command << " " << c.path;
    EXPECT_EQ(r.error(), "read response body failed: response body larger than the limit of 64 MiB")
        << c.command << " " << c.path;
    // Near the limit, whatever the socket buffers held besides.
    if (c.endless) {
      EXPECT_LT(server.endless_bytes_written(), (64 + 32) * kMiB) << c.command;
    }
  }
}

TEST(ResponseTextTest, DecodesTheNamedCharset) {
  const std::pair<std::string, std::string> cases[] = {
      {"text/plain; charset=ISO-8859-1", "caf\xC3\xA9"},
      {"text/plain; charset=\"utf-8\"", "caf\xEF\xBF\xBD"},
      {"text/plain", "caf\xEF\xBF\xBD"},
      {"text/plain; charset=no-such-charset", "caf\xEF\xBF\xBD"},
  };
  for (const auto& [type, text] : cases) {
    HttpResponse r;
    r.headers = {{"content-type", type}};
    r.body = "caf\xE9";
    EXPECT_EQ(bridge::response_text(r), text) << type;
  }
}

TEST_F(HttpProxyTest, HoldsALargeBodyAsFewTimesAsItMust) {
  constexpr uint64_t kMiB = 1 << 20;
  constexpr uint64_t kSize = 64 * kMiB;
  uint64_t peak = test::peak_memory_of_invoke(
      "http_proxy_request",
      {{"url", server_.url("/stream?total=" + std::to_string(kSize) + "&piece=1048576")}});
  ASSERT_GT(peak, 0u);
  // The body as received and the JSON answer built from it, plus the program itself.
  EXPECT_LT(peak, 3 * kSize + 32 * kMiB) << peak / kMiB << " MiB";
}

}  // namespace
}  // namespace zv
