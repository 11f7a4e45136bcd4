/*
 * Drives the updater and process plugins through a PluginRouter against a local ReleaseServer that
 * publishes a release with its own key. Each test publishes a version and builds a router whose
 * settings point at that server's manifest and key. It then calls plugin commands as the "main"
 * page and checks the program file on disk, the messages sent on the page's channel, and the exits
 * the fake host records. Installing needs a prior check that offered a newer version and a package
 * that passes verification, and a program under a system path is refused before any download.
 */
#include <gtest/gtest.h>

#include "fake_plugin_host.hpp"
#include "platform/plugin_router.hpp"
#include "plugin_call.hpp"
#include "shell/minisign.hpp"
#include "support/invoke.hpp"
#include "support/release_server.hpp"
#include "support/temp_env.hpp"

namespace zv::platform {
// Declared here so the fixture and the settings test build their AppContext from the same asset
// table.
const AssetTable& fixture_assets();
}  // namespace zv::platform

namespace zv::test {
namespace {

const std::string kOld = "#!/bin/sh\necho old\n";
// The new program is its script lines plus 1 MiB of padding. Started must report this whole
// length, and the Progress chunk lengths must add up to it.
const std::string kNew = "#!/bin/sh\necho new\n" + std::string(1 << 20, '#');

class PluginUpdaterTest : public TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    // Each test gets a fresh release server under its temporary base, aimed at the update target
    // this platform expects, and an old program written to disk for the installer to replace.
    release = std::make_unique<ReleaseServer>(base_ / "release");
    release->set_target(shell::update_target());
    program = base_ / "app" / "zelmorvin-velsario";
    write_file(program, kOld);
  }

  // The router's updater reads this release's manifest and key and compares against the context's
  // version, so publishing the same version as the context yields no update.
  std::unique_ptr<platform::PluginRouter> router_for(const fs::path& installed) {
    shell::UpdaterSettings settings;
    settings.endpoints = {release->manifest_url()};
    settings.pubkey = release->pubkey();
    settings.current_version = context.version;
    settings.program = installed;
    return std::make_unique<platform::PluginRouter>(context, host, settings);
  }

  Result<Json> call(platform::PluginRouter& router, const std::string& name,
                    Json payload = Json::object()) {
    return call_plugin(router, name, std::move(payload), "main", true, &page);
  }

  platform::AppContext context = platform::build_app_context(platform::fixture_assets());
  FakePluginHost host;
  RecordingSink page;
  std::unique_ptr<ReleaseServer> release;
  fs::path program;
};

TEST_F(PluginUpdaterTest, CheckInstallWithProgressThenRelaunch) {
  release->publish("1.28.0", kNew);
  auto router = router_for(program);
  auto offered = call(*router, "plugin:updater|check");
  ASSERT_TRUE(offered) << offered.error();
  EXPECT_EQ(offered->at("version"), "1.28.0");
  EXPECT_EQ(offered->at("currentVersion"), "1.27.5");

  auto installed =
      call(*router, "plugin:updater|download_and_install", {{"onEvent", "__CHANNEL__:7"}});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(program), kNew);

  // Started with the length, progress adding up to it, then Finished; all on the page's channel.
  ASSERT_GE(page.channel_messages.size(), 3u);
  uint64_t progress = 0;
  for (const auto& [channel, message] : page.channel_messages) {
    EXPECT_EQ(channel, 7u);
    if (message["event"] == "Progress") progress += message["data"]["chunkLength"].get<uint64_t>();
  }
  EXPECT_EQ(page.channel_messages.front().second,
            (Json{{"event", "Started"}, {"data", {{"contentLength", kNew.size()}}}}));
  EXPECT_EQ(page.channel_messages.back().second, (Json{{"event", "Finished"}}));
  EXPECT_EQ(progress, kNew.size());

  // The page relaunches: the desktop ends its loop (exit clean-up) and starts the new program.
  ASSERT_TRUE(call(*router, "plugin:process|restart"));
  EXPECT_EQ(host.exits, (std::vector<std::pair<int, bool>>{{0, true}}));
}

TEST_F(PluginUpdaterTest, NothingIsInstalledWithoutAVerifiedPackage) {
  release->publish("1.28.0", kNew);
  // The served package differs from the one published, so downloading must fail and leave kOld in
  // place.
  release->tamper(kNew + "evil");
  auto router = router_for(program);
  // Installing before any check or download has nothing to install.
  EXPECT_FALSE(call(*router, "plugin:updater|install"));
  EXPECT_FALSE(call(*router, "plugin:updater|download", {{"onEvent", "__CHANNEL__:1"}}));
  ASSERT_TRUE(call(*router, "plugin:updater|check").value().is_object());
  auto refused =
      call(*router, "plugin:updater|download_and_install", {{"onEvent", "__CHANNEL__:2"}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("update refused"), std::string::npos) << refused.error();
  EXPECT_FALSE(call(*router, "plugin:updater|install"));
  EXPECT_EQ(read_file(program), kOld);
  // An onEvent that is a number rather than a channel string is also rejected.
  EXPECT_FALSE(call(*router, "plugin:updater|download_and_install", {{"onEvent", 5}}));
  EXPECT_TRUE(host.exits.empty());
}

TEST_F(PluginUpdaterTest, NoUpdateForTheSameVersion) {
  release->publish("1.27.5", kNew);
  auto router = router_for(program);
  EXPECT_EQ(call(*router, "plugin:updater|check").value(), Json(nullptr));
  EXPECT_FALSE(
      call(*router, "plugin:updater|download_and_install", {{"onEvent", "__CHANNEL__:1"}}));
  EXPECT_EQ(read_file(program), kOld);
}

TEST_F(PluginUpdaterTest, SystemPackageIsRefusedBeforeDownloading) {
  release->publish("1.28.0", kNew);
  // A program under /usr/lib is refused before downloading, so no channel message is ever sent.
  auto router = router_for("/usr/lib/zelmorvin-velsario/zelmorvin-velsario");
  ASSERT_TRUE(call(*router, "plugin:updater|check").value().is_object());
  auto refused =
      call(*router, "plugin:updater|download_and_install", {{"onEvent", "__CHANNEL__:3"}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("package manager"), std::string::npos) << refused.error();
  EXPECT_TRUE(page.channel_messages.empty());
}

TEST(UpdaterSettings, TheConfiguredEndpointAndKeyAreUsable) {
  auto settings =
      platform::updater_settings(platform::build_app_context(platform::fixture_assets()));
  ASSERT_EQ(settings.endpoints.size(), 1u);
  EXPECT_TRUE(settings.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(settings.endpoints[0].ends_with("/api/latest.json"));
  EXPECT_EQ(settings.pubkey.size(), 152u);
  EXPECT_TRUE(shell::parse_minisign_public_key(settings.pubkey));
  EXPECT_EQ(settings.current_version, "1.27.5");
  EXPECT_FALSE(settings.program.empty());
}

}  // namespace
}  // namespace zv::test
