#include "platform/page_protocol.hpp"

#include <gtest/gtest.h>

#include "platform/app_context.hpp"
#include "platform/plugin_commands.hpp"
#include "support/invoke.hpp"

namespace zv::platform {
const AssetTable& fixture_assets();
}  // namespace zv::platform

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
  EXPECT_EQ(bare->payload, Json::object());

  for (const Json& refused :
       {Json(call), Json{{"token", "t2"}, {"message", call}}, Json{{"message", call}},
        Json{{"token", "t1"}}, Json{{"token", "t1"}, {"message", {{"cmd", "x"}}}},
        Json{{"token", "t1"}, {"message", {{"id", -1}, {"cmd", "x"}}}},
        Json{{"token", "t1"}, {"message", {{"id", 1}, {"cmd", 5}}}}})
    EXPECT_FALSE(parse_page_call(refused, "t1")) << refused.dump();
}

TEST(PageProtocol, ScriptsCallThePageResolver) {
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
  std::string init = platform::shell_init_script("1.27.5", "tok");
  EXPECT_NE(init.find("window.__ZV_SHELL__ = { version: \"1.27.5\", platform: \"linux\" }"),
            std::string::npos);
}

TEST(PluginCommands, GrantsAndMinimalRouting) {
  auto context = platform::build_app_context(platform::fixture_assets());
  RecordingSink sink;
  auto run = [&](const std::string& label, const std::string& name, Json payload = Json::object()) {
    auto split = platform::split_plugin_command(name);
    EXPECT_TRUE(split) << name;
    return platform::run_plugin_command(context, label, split->first, split->second, payload, sink);
  };
  EXPECT_EQ(run("main", "plugin:app|version").value(), Json("1.27.5"));
  EXPECT_EQ(run("org-editor-popup", "plugin:app|name").value(), Json("Zelmorvin Desktop"));
  EXPECT_TRUE(run("main", "plugin:event|listen", {{"event", "x"}}));
  EXPECT_TRUE(run("main", "plugin:event|unlisten", {{"event", "x"}}));
  ASSERT_TRUE(run("main", "plugin:event|emit", {{"event", "hello"}, {"payload", {{"a", 1}}}}));
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].first, "hello");

  auto refused = run("main", "plugin:window|set_title");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "plugin:window|set_title not allowed for window \"main\"");
  EXPECT_FALSE(run("pet_window", "plugin:app|version"));
  auto later = run("main", "plugin:window|set_theme");
  ASSERT_FALSE(later);
  EXPECT_NE(later.error().find("not available"), std::string::npos);
  EXPECT_FALSE(platform::split_plugin_command("get_platform_info"));
}

}  // namespace
}  // namespace zv::test
