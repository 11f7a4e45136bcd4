/*
 * Checks parse_page_call, which accepts a page message only when it is wrapped with the expected
 * token and its id and cmd have the right types. It also checks the script builders that turn
 * replies, events and channel messages into calls on window.__ZV_SHELL__. Invalid UTF-8 in a value
 * must be turned into the replacement character's bytes rather than break the script. The init
 * script must carry the version, the platform and the window label.
 */
#include "platform/page_protocol.hpp"

#include <gtest/gtest.h>

namespace zv::test {
namespace {

using platform::parse_page_call;

TEST(PageProtocol, OnlyWrappedMessagesWithTheTokenPass) {
  Json call = {{"id", 7}, {"cmd", "get_platform_info"}, {"payload", {{"a", 1}}}};
  auto ok = parse_page_call({{"token", "t1"}, {"message", call}}, "t1");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->id, 7u);
  EXPECT_EQ(ok->cmd, "get_platform_info");
  EXPECT_EQ(ok->payload, (Json{{"a", 1}}));

  // A missing payload is an empty argument object.
  auto bare = parse_page_call({{"token", "t1"}, {"message", {{"id", 1}, {"cmd", "x"}}}}, "t1");
  ASSERT_TRUE(bare);
  // The payload defaults to an empty object, not null.
  EXPECT_EQ(bare->payload, Json::object());

  // Refused, in order: an unwrapped call, the wrong token, no token, no message, no id, a negative
  // id, and a numeric cmd.
  for (const Json& refused :
       {Json(call), Json{{"token", "t2"}, {"message", call}}, Json{{"message", call}},
        Json{{"token", "t1"}}, Json{{"token", "t1"}, {"message", {{"cmd", "x"}}}},
        Json{{"token", "t1"}, {"message", {{"id", -1}, {"cmd", "x"}}}},
        Json{{"token", "t1"}, {"message", {{"id", 1}, {"cmd", 5}}}}})
    EXPECT_FALSE(parse_page_call(refused, "t1")) << refused.dump();
}

TEST(PageProtocol, ScriptsCallThePageResolver) {
  // Each part of the && chain is checked before it is used, so the script does nothing on a page
  // that has no resolver.
  EXPECT_EQ(platform::resolve_script(3, false, Json("Command x not found")),
            "window.__ZV_SHELL__ && window.__ZV_SHELL__.resolve && "
            "window.__ZV_SHELL__.resolve(3, false, \"Command x not found\");");
  EXPECT_NE(platform::event_script("app-launch-mode", Json("normal"))
                .find(".event(\"app-launch-mode\", \"normal\")"),
            std::string::npos);
  EXPECT_NE(platform::channel_script(4, Json{{"event", "done"}})
                .find(".channel(4, {\"event\":\"done\"})"),
            std::string::npos);
  // Invalid UTF-8 in a value cannot break the reply.
  EXPECT_NE(platform::resolve_script(1, true, Json(std::string("a\xff"))).find("a\xef\xbf\xbd"),
            std::string::npos);
  // The expected text includes no token.
  std::string init = platform::shell_init_script("1.27.5", "tok", "org-editor-popup");
  EXPECT_NE(init.find("window.__ZV_SHELL__ = { version: \"1.27.5\", platform: \"linux\", "
                      "windowLabel: \"org-editor-popup\" }"),
            std::string::npos);
}

}  // namespace
}  // namespace zv::test
