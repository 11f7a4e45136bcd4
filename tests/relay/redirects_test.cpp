// Every command that fetches a URL follows an ordinary redirect, and a redirect it does not
// follow is named in its error: the status and where it led, an origin at most (a Location's
// path and query may carry a token).
#include <gtest/gtest.h>

#include <functional>

#include "core/http_client.hpp"
#include "relay/channel_sink.hpp"
#include "support/http_test_server.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"

namespace zv {
namespace {

namespace fs = std::filesystem;

class RedirectsTest : public test::TempEnvTest {
 protected:
  struct Route {
    const char* command;
    // What the command's error says about a request that failed with `cause`.
    std::function<std::string(const std::string& url, const std::string& cause)> failure;
  };

  // The body the command got from `url` (the saved file's content for a download), or its error.
  Result<std::string> fetch(const Route& route, const std::string& url) {
    const std::string command = route.command;
    if (command == "backend_fetch") {
      test::ChannelSink sink;
      auto head = test::invoke(command, {{"url", url}, {"onEvent", "__CHANNEL__:7"}}, &sink);
      if (!head) return std::move(head).take_error();
      return test::chunk_text(sink.wait_for_end());
    }
    if (command == "download_file") {
      ZV_TRY(saved, test::invoke(command, {{"url", url}, {"filename", "r.txt"}}));
      std::string body = read_file(saved.get<std::string>());
      fs::remove(saved.get<std::string>());
      return body;
    }
    ZV_TRY(answer, test::invoke(command, {{"url", url}}));
    if (command == "http_proxy_request") {
      return Json::parse(answer.get<std::string>())["body"].get<std::string>();
    }
    return answer.get<std::string>();
  }

  static std::vector<Route> routes() {
    auto http_failure = [](const std::string& url, const std::string& cause) {
      return "HTTP GET failed (" + url + "): " + cause;
    };
    return {
        {"download_file",
         [](const std::string&, const std::string& cause) {
           return "Download request failed: " + cause;
         }},
        {"http_get_json", http_failure},
        {"http_proxy_request", http_failure},
        {"backend_fetch", http_failure},
    };
  }

  std::string origin() const { return server_.url(); }
  test::HttpTestServer server_;
};

// A download has an idle limit: the pause before a redirect's next hop is none (it once was
// measured from long before the transfer began).
TEST_F(RedirectsTest, EveryCommandFollowsAnOrdinaryRedirect) {
  for (const Route& route : routes()) {
    for (int code : {301, 302, 303, 307, 308}) {
      SCOPED_TRACE(std::string(route.command) + " through " + std::to_string(code));
      const std::string url = server_.url("/redirect?code=" + std::to_string(code) + "&to=" +
                                          url_encode_component("/status?code=200&body=arrived"));
      auto body = fetch(route, url);
      ASSERT_TRUE(body) << body.error();
      EXPECT_EQ(*body, "arrived");
    }
  }
}

TEST_F(RedirectsTest, ARedirectNotFollowedIsNamed) {
  struct Case {
    std::string path;
    std::string cause;
  };
  const Case cases[] = {
      {"/redirect?code=302&to=" + url_encode_component("file:///etc/passwd"),
       "redirect not followed: the server answered HTTP 302 with a redirect to a file: URL (only "
       "http and https are followed)"},
      {"/redirect?code=301&to=" + url_encode_component("http://127.0.0.1:99999/?token=secret"),
       "redirect not followed: the server answered HTTP 301 with a redirect to an invalid URL"},
      // A redirect to itself: the chain ends at the limit, naming the origin, not the path.
      {"/redirect?code=307&token=secret",
       "redirect not followed: the server answered HTTP 307 with a redirect to " + origin() +
           " after 10 redirects"},
  };
  for (const Route& route : routes()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(route.command) + " " + c.path);
      const std::string url = server_.url(c.path);
      auto body = fetch(route, url);
      ASSERT_FALSE(body);
      EXPECT_EQ(body.error(), route.failure(url, c.cause));
    }
  }
  EXPECT_TRUE(fs::is_empty(home_ / "Downloads"));
}

// The relay to the backend follows a redirect on loopback only; elsewhere it names where the
// redirect led.
TEST_F(RedirectsTest, TheBackendRelayNamesARedirectOffLoopback) {
  const Route route = routes().back();
  ASSERT_EQ(std::string(route.command), "backend_fetch");
  const std::pair<std::string, std::string> targets[] = {
      {"http://example.invalid/login?token=secret", "http://example.invalid:80"},
      {"https://user:pass@example.invalid:8443/x", "https://example.invalid:8443"},
      {"http://127.0.0.2:" + std::to_string(server_.port()) + "/echo",
       "http://127.0.0.2:" + std::to_string(server_.port())},
  };
  for (int code : {301, 302, 307, 308}) {
    for (const auto& [target, shown] : targets) {
      SCOPED_TRACE(std::to_string(code) + " to " + target);
      const std::string url = server_.url("/redirect?code=" + std::to_string(code) +
                                          "&to=" + url_encode_component(target));
      auto body = fetch(route, url);
      ASSERT_FALSE(body);
      EXPECT_EQ(body.error(),
                route.failure(url, "redirect not followed: the server answered HTTP " +
                                       std::to_string(code) + " with a redirect to " + shown +
                                       ", outside what this request may reach"));
    }
  }
}

}  // namespace
}  // namespace zv
