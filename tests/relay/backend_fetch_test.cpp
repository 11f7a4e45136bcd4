#include "bridge/backend_fetch.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "core/http_client.hpp"
#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "relay/channel_sink.hpp"
#include "support/bounded_child.hpp"
#include "support/http_test_server.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"
#include "support/wait_until.hpp"

namespace zv {
namespace {

const std::string kPattern = "aé中😀";

std::string pattern(size_t total) {
  std::string out;
  for (size_t i = 0; i < total / kPattern.size(); ++i) out += kPattern;
  return out;
}

class BackendFetchTest : public test::TempEnvTest {
 protected:
  Result<Json> fetch(Json args, test::ChannelSink& sink) {
    args["onEvent"] = "__CHANNEL__:7";
    return test::invoke("backend_fetch", std::move(args), &sink);
  }
  test::HttpTestServer server_;
};

// The longest start of `bytes` that ends on a character boundary.
std::string whole_characters(const std::string& bytes) {
  size_t lead = bytes.size();
  while (lead > 0 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead == 0) return "";
  const auto first = static_cast<unsigned char>(bytes[lead - 1]);
  const size_t length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
  return lead - 1 + length <= bytes.size() ? bytes : bytes.substr(0, lead - 1);
}

void send_next_piece(const test::HttpTestServer& server) {
  HttpRequest next;
  next.url = server.url("/stream-next");
  next.use_proxy = false;
  ASSERT_TRUE(http_request(next));
}

TEST_F(BackendFetchTest, CarriesACharacterCutAtAnyOffsetOverToTheNextPiece) {
  // The server sends each piece only once the text before it has been relayed, so the relay has
  // read exactly the bytes sent. A piece of 5 or 7 bytes always ends some character (none is
  // longer than 4), so its arrival shows; pieces of 7 over the 10-byte pattern end at every
  // offset inside every character.
  const std::string body = pattern(70);
  for (size_t piece : {5u, 7u}) {
    test::ChannelSink sink;
    auto r = fetch(
        {{"url", server_.url("/stream?gated=1&total=70&piece=" + std::to_string(piece))}}, sink);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["status"], 200);
    EXPECT_EQ((*r)["headers"]["content-type"], "text/event-stream");
    for (size_t sent = piece; sent < body.size(); sent += piece) {
      const std::string relayed = whole_characters(body.substr(0, sent));
      std::string text;
      test::wait_until([&] {
        text = test::chunk_text(sink.messages());
        return text == relayed || !relayed.starts_with(text);
      });
      ASSERT_EQ(text, relayed) << "piece " << piece << ", after " << sent << " bytes";
      send_next_piece(server_);
    }
    auto messages = sink.wait_for_end();
    EXPECT_EQ(test::chunk_text(messages), body);
    // One chunk a piece, then the end.
    EXPECT_EQ(messages.size(), (body.size() + piece - 1) / piece + 1) << piece;
    EXPECT_EQ(messages.back(), Json({{"event", "done"}}));
    for (uint32_t id : sink.ids()) EXPECT_EQ(id, 7u);
  }
}

TEST_F(BackendFetchTest, StreamsALargeBody) {
  test::ChannelSink sink;
  auto r = fetch({{"url", server_.url("/stream?total=2000000&piece=997")}}, sink);
  ASSERT_TRUE(r) << r.error();
  auto messages = sink.wait_for_end();
  // Streamed, not gathered: a body this large cannot come in fewer pieces.
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.back(), Json({{"event", "done"}}));
  EXPECT_EQ(test::chunk_text(messages), pattern(2'000'000));
  for (size_t i = 0; i + 1 < messages.size(); ++i) {
    EXPECT_EQ(messages[i]["event"], "chunk");
    EXPECT_FALSE(messages[i]["data"]["text"].get<std::string>().empty());
  }
}

TEST_F(BackendFetchTest, PassesStatusHeadersAndBodyOfAnyAnswer) {
  test::ChannelSink sink;
  auto r = fetch({{"url", server_.url("/headers")}}, sink);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["status"], 200);
  EXPECT_EQ((*r)["headers"]["x-plain"], "ok\tfine");
  EXPECT_EQ((*r)["headers"]["x-bin"], "");
  EXPECT_EQ((*r)["headers"]["set-cookie"], "b=2");
  // An empty body: a single "done".
  EXPECT_EQ(sink.wait_for_end(), std::vector<Json>{Json({{"event", "done"}})});

  test::ChannelSink missing;
  auto not_found = fetch({{"url", server_.url("/status?code=404&body=nope")}}, missing);
  ASSERT_TRUE(not_found) << not_found.error();
  EXPECT_EQ((*not_found)["status"], 404);
  auto messages = missing.wait_for_end();
  EXPECT_EQ(test::chunk_text(messages), "nope");
  EXPECT_EQ(messages.back()["event"], "done");
}

TEST_F(BackendFetchTest, SendsMethodsHeadersAndBodies) {
  struct Case {
    Json args;
    std::string method;
    bool has_body;
  };
  const Case cases[] = {
      {{{"method", "patch"}, {"body", "x"}}, "PATCH", true},
      {{{"method", "HEAD"}}, "GET", false},
      {{{"method", "delete"}}, "DELETE", false},
      {{{"method", "POST"}, {"body", ""}}, "POST", true},
      {{{"method", "POST"}, {"body", nullptr}}, "POST", false},
      {Json::object(), "GET", false},
  };
  for (const Case& c : cases) {
    test::ChannelSink sink;
    Json args = c.args;
    args["url"] = server_.url("/echo");
    args["headers"] = {{"X-Api", "1"}};
    auto r = fetch(args, sink);
    ASSERT_TRUE(r) << r.error();
    Json doc = Json::parse(test::chunk_text(sink.wait_for_end()));
    EXPECT_EQ(doc["method"], c.method) << c.args.dump();
    EXPECT_EQ(doc["hasBody"], c.has_body) << c.args.dump();
    EXPECT_EQ(doc["headers"]["x-api"], "1");
    EXPECT_FALSE(doc["headers"].contains("user-agent"));
    EXPECT_FALSE(doc["headers"].contains("content-type"));
  }
}

TEST_F(BackendFetchTest, ReadFailureEndsWithErrorAfterThePieces) {
  test::ChannelSink sink;
  auto r = fetch({{"url", server_.url("/break")}}, sink);
  ASSERT_TRUE(r) << r.error();
  auto messages = sink.wait_for_end();
  EXPECT_EQ(test::chunk_text(messages), "onetwo");
  EXPECT_EQ(messages.back()["event"], "error");
  EXPECT_FALSE(messages.back()["data"]["message"].get<std::string>().empty());
  for (const Json& m : messages) EXPECT_NE(m["event"], "done");
}

TEST_F(BackendFetchTest, StopsWhenTheChannelIsGone) {
  test::ChannelSink sink(/*accept=*/2);
  auto r = fetch({{"url", server_.url("/stream?endless=1&delay_ms=1")}}, sink);
  ASSERT_TRUE(r) << r.error();
  // The endless stream ends only when the relay hangs up.
  HttpRequest ended;
  ended.url = server_.url("/stream-ended");
  ended.use_proxy = false;
  ASSERT_TRUE(http_request(ended));
  // Two delivered, the third refused, nothing after it.
  EXPECT_EQ(sink.messages().size(), 2u);
  EXPECT_EQ(sink.attempts(), 3u);
}

TEST_F(BackendFetchTest, SendFailuresNameTheGivenMethod) {
  test::ChannelSink sink;
  auto refused = fetch({{"url", "http://127.0.0.1:1/x"}, {"method", "head"}}, sink);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("HTTP HEAD failed (http://127.0.0.1:1/x): "))
      << refused.error();

  auto timed_out = fetch({{"url", server_.url("/slow")}, {"timeoutSecs", 1u}}, sink);
  ASSERT_FALSE(timed_out);
  EXPECT_TRUE(timed_out.error().starts_with("HTTP GET failed (" + server_.url("/slow") + "): "))
      << timed_out.error();
  EXPECT_TRUE(sink.messages().empty());
}

TEST_F(BackendFetchTest, OnlyLoopbackHttpIsRelayed) {
  for (const char* url : {"http://127.0.0.1:18900/api/health", "http://localhost",
                          "http://localhost/x", "http://[::1]:8080/", "HTTP://LOCALHOST:1/"}) {
    EXPECT_TRUE(bridge::is_loopback_http_url(url)) << url;
  }
  for (const char* url : {"https://127.0.0.1:18900/api/health", "http://localhost.evil.example/",
                          "http://localhostevil.example/", "http://127.0.0.1:80@evil.example/",
                          "http://user@127.0.0.1/", "http://127.0.0.2/", "file:///etc/passwd",
                          "ftp://127.0.0.1/", "http://127.0.0.1:abc/", "", "localhost:80"}) {
    EXPECT_FALSE(bridge::is_loopback_http_url(url)) << url;
    test::ChannelSink sink;
    auto r = fetch({{"url", url}}, sink);
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error(), "backend_fetch only allows localhost URLs");
  }
}

TEST_F(BackendFetchTest, RedirectsStayOnLoopback) {
  test::ChannelSink followed;
  const std::string echo = server_.url("/echo", "localhost");
  auto r = fetch({{"url", server_.url("/redirect?to=" + url_encode_component(echo))}}, followed);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(Json::parse(test::chunk_text(followed.wait_for_end()))["method"], "GET");

  test::ChannelSink away;
  const std::string url = server_.url("/redirect?to=http%3A%2F%2Fexample.invalid%2F");
  auto refused = fetch({{"url", url}}, away);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "HTTP GET failed (" + url +
                                 "): redirect not followed: the server answered HTTP 302 with a "
                                 "redirect to http://example.invalid:80, outside what this "
                                 "request may reach");
}

// 127.0.0.1 and localhost, or another port, are other origins: the page's credentials and body
// stay with the origin it named.
TEST_F(BackendFetchTest, RedirectsToAnotherOriginCarryNoCredentialsNorBody) {
  test::HttpTestServer other_port;
  const std::pair<std::string, bool> targets[] = {
      {server_.url("/echo"), true},
      {server_.url("/echo", "localhost"), false},
      {other_port.url("/echo"), false},
  };
  for (const auto& [target, same_origin] : targets) {
    test::ChannelSink sink;
    auto r = fetch({{"url", server_.url("/redirect?code=307&to=" + url_encode_component(target))},
                    {"method", "POST"},
                    {"headers",
                     {{"Authorization", "Bearer secret"},
                      {"Cookie", "session=secret"},
                      {"X-Api-Key", "secret"}}},
                    {"body", "secret body"}},
                   sink);
    ASSERT_TRUE(r) << r.error();
    Json doc = Json::parse(test::chunk_text(sink.wait_for_end()));
    EXPECT_EQ(doc["method"], "POST") << target;
    EXPECT_EQ(doc["hasBody"], same_origin) << target;
    for (const char* name : {"authorization", "cookie", "x-api-key"}) {
      EXPECT_EQ(doc["headers"].contains(name), same_origin) << target << ": " << name;
    }
  }
}

// The caller's limit bounds the whole call; a call that names none waits five minutes for the
// head (a compile or a review answers only when done) and its body may take any time (the
// chat's stream).
TEST(BackendFetchLimits, TheCallersLimitGovernsElseTheHeadMayTakeFiveMinutes) {
  using namespace std::chrono_literals;
  EXPECT_EQ(bridge::kBackendHeadTimeout, 300s);
  struct Case {
    std::optional<uint64_t> timeout_secs;
    std::optional<std::chrono::milliseconds> whole;
  };
  for (const Case& c : {Case{std::nullopt, std::nullopt}, Case{60, 60s}, Case{180, 180s}}) {
    SCOPED_TRACE(c.timeout_secs.value_or(0));
    HttpRequest request = bridge::backend_request(
        {.url = "http://127.0.0.1:18900/api/identity/compile", .timeout_secs = c.timeout_secs});
    EXPECT_EQ(request.timeout, c.whole);
    EXPECT_EQ(request.head_timeout, bridge::kBackendHeadTimeout);
    EXPECT_EQ(request.idle_timeout, std::nullopt);
    EXPECT_EQ(request.max_body_bytes, std::nullopt);
  }
}

// A head that trickles in, one byte at a time, ends the call at the caller's limit.
TEST_F(BackendFetchTest, ATricklingHeadEndsAtTheCallersLimit) {
  test::ChannelSink sink;
  const std::string url = server_.url("/slow-head?delay_ms=50");
  auto r = fetch({{"url", url}, {"timeoutSecs", 1u}}, sink);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("HTTP GET failed (" + url + "): ")) << r.error();
  EXPECT_TRUE(sink.messages().empty());
}

// A slow but honest backend: its head comes only once the test lets it, and the call, which
// names no limit, waits for it.
TEST_F(BackendFetchTest, ASlowHonestHeadIsWaitedFor) {
  test::ChannelSink sink;
  std::optional<Result<Json>> answer;
  std::thread call([&] { answer = fetch({{"url", server_.url("/held-head")}}, sink); });
  // Answers once the call's request has reached the server, then lets its head go.
  HttpRequest release;
  release.url = server_.url("/release-head");
  release.use_proxy = false;
  ASSERT_TRUE(http_request(release));
  call.join();
  ASSERT_TRUE(*answer) << answer->error();
  EXPECT_EQ((**answer)["status"], 200);
  EXPECT_EQ(test::chunk_text(sink.wait_for_end()), "held");
}

// A head may name tens of thousands of headers (what the client admits): each takes its
// place in the answer through an index, so the answer is built in linear time.
TEST(BackendFetchLimits, ManyHeadersConvertInLinearTime) {
  constexpr size_t kHeaders = 100'000;
  bridge::BackendFetchResponse response{.status = 200};
  for (size_t i = 0; i < kHeaders; ++i) {
    response.headers.emplace_back("x-" + std::to_string(i), std::to_string(i));
  }
  response.headers.emplace_back("x-7", "last");
  EXPECT_TRUE(test::within_cpu_time(10, [&] {
    Json json = bridge::to_json(response);
    const Json& headers = json["headers"];
    return headers.size() == kHeaders && headers.begin().key() == "x-0" &&
           headers["x-7"] == "last" && std::next(headers.begin(), 7).key() == "x-7";
  }));
}

TEST_F(BackendFetchTest, IgnoresConfiguredProxy) {
  test::EnvVar proxy("http_proxy", "http://127.0.0.1:1");
  test::EnvVar no_proxy("no_proxy", std::nullopt);
  test::EnvVar no_proxy_upper("NO_PROXY", std::nullopt);
  test::ChannelSink sink;
  auto r = fetch({{"url", server_.url("/status?code=200&body=direct")}}, sink);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(test::chunk_text(sink.wait_for_end()), "direct");
}

// The server sends each piece only once the previous one was printed.
TEST_F(BackendFetchTest, ZvInvokePrintsChunksAsTheyArrive) {
  SpawnOptions o;
  o.argv = {
      ZV_INVOKE_PATH, "backend_fetch",
      Json{{"onEvent", "__CHANNEL__:3"}, {"url", server_.url("/stream?total=300&piece=30&gated=1")}}
          .dump()};
  o.err = Stdio::pipe();
  auto child = spawn(o);
  ASSERT_TRUE(child) << child.error();
  std::vector<std::string> lines;
  std::string text, line;
  char c;
  while (::read(child->stderr_fd(), &c, 1) == 1) {
    if (c != '\n') {
      line += c;
      continue;
    }
    ASSERT_TRUE(line.starts_with("channel 3 ")) << line;
    Json m = Json::parse(line.substr(10));
    line.clear();
    lines.push_back(m["event"]);
    if (m["event"] != "chunk") continue;
    text += m["data"]["text"].get<std::string>();
    if (text.size() % 30 != 0 || text.size() == 300) continue;
    HttpRequest next;
    next.url = server_.url("/stream-next");
    next.use_proxy = false;
    ASSERT_TRUE(http_request(next));
  }
  EXPECT_TRUE(child->wait().success());
  EXPECT_GE(lines.size(), 11u);  // ten pieces, then the end
  EXPECT_EQ(lines.back(), "done");
  EXPECT_EQ(text, pattern(300));
}

}  // namespace
}  // namespace zv
