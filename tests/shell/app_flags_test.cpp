#include "shell/app_flags.hpp"

#include <gtest/gtest.h>

#include "shell/launch_at_login.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;

class AppFlagsTest : public test::TempEnvTest {
 protected:
  Json call(const std::string& name, Json payload = Json::object()) {
    auto r = test::invoke(name, std::move(payload));
    EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error());
    return r ? *r : Json();
  }
};

TEST_F(AppFlagsTest, FreshRootDefaultsAndSetters) {
  EXPECT_EQ(call("is_first_run"), true);
  EXPECT_EQ(call("get_auto_update"), true);
  EXPECT_EQ(call("get_auto_start_backend"), false);
  EXPECT_EQ(call("set_auto_update", {{"enabled", false}}), nullptr);
  EXPECT_EQ(call("get_auto_update"), false);
  EXPECT_EQ(call("is_first_run"), true);
  auto state = Json::parse(read_file(root_ / "state.json"));
  EXPECT_EQ(state["configVersion"], 0);
  EXPECT_EQ(state["autoUpdate"], false);
}

TEST_F(AppFlagsTest, SettersKeepOtherKeys) {
  write_file(
      root_ / "state.json",
      R"({"configVersion":1,"currentWorkspaceId":"w","workspaces":[{"id":"w","name":"W"}],"autoUpdate":null})");
  EXPECT_EQ(call("is_first_run"), false);
  EXPECT_EQ(call("get_auto_update"), true);
  call("set_auto_start_backend", {{"enabled", true}});
  auto state = Json::parse(read_file(root_ / "state.json"));
  EXPECT_EQ(state["workspaces"][0]["id"], "w");
  EXPECT_EQ(state["autoStartBackend"], true);
  EXPECT_EQ(call("autostart_is_enabled"), false);  // only the next launch repairs the entry
}

TEST_F(AppFlagsTest, AutostartEntryWrittenRepairedAndRemoved) {
  EXPECT_EQ(call("autostart_set_enabled", {{"enabled", true}}), nullptr);
  EXPECT_EQ(call("autostart_is_enabled"), true);
  EXPECT_EQ(call("get_auto_start_backend"), true);
  std::string entry = read_file(home_ / ".config/autostart/zelmorvin-velsario.desktop");
  EXPECT_NE(entry.find("\nExec="), std::string::npos);
  EXPECT_NE(entry.find(" --background\n"), std::string::npos);

  fs::remove(autostart_entry_path());
  repair_autostart_entry();
  EXPECT_EQ(call("autostart_is_enabled"), true);

  EXPECT_EQ(call("autostart_set_enabled", {{"enabled", false}}), nullptr);
  EXPECT_EQ(call("autostart_is_enabled"), false);
  repair_autostart_entry();
  EXPECT_EQ(call("autostart_is_enabled"), false);
  EXPECT_EQ(call("autostart_set_enabled", {{"enabled", false}}), nullptr);  // already gone
}

// Exec values are quoted by the desktop-entry rules, then escaped as the file's strings.
TEST(DesktopExecArgument, QuotingAndEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/zv/zelmorvin-velsario", "/opt/zv/zelmorvin-velsario"},
      {"/opt/my apps/zv", R"("/opt/my apps/zv")"},
      {R"(/opt/a\b)", R"("/opt/a\\\\b")"},
      {R"(/opt/say "hi")", R"("/opt/say \\"hi\\"")"},
      {"/opt/$HOME/`x`", R"("/opt/\\$HOME/\\`x\\`")"},
      {"/opt/100%/zv", "/opt/100%%/zv"},
      {"/opt/100% free/zv", R"("/opt/100%% free/zv")"},
      {"/opt/line\nbreak", R"("/opt/line\nbreak")"},
      {"/opt/it's", R"("/opt/it's")"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(desktop_exec_argument(in), out) << in;
}

TEST_F(AppFlagsTest, RegistrationFailureLeavesStateUntouched) {
  write_file(home_ / ".config/autostart", "a file where the folder should be");
  auto r = test::invoke("autostart_set_enabled", {{"enabled", true}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("autostart enable failed: ", 0), 0u);
  EXPECT_FALSE(fs::exists(root_ / "state.json"));
}

}  // namespace
}  // namespace zv::shell
