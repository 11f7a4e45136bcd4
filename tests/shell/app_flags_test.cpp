/*
 * Tests the app-flag commands kept in state.json and the Linux autostart desktop entry. It covers
 * defaults on a fresh root, setters that keep unrelated keys, and writing, repairing and removing
 * the entry. It also covers deciding whether an entry is on the way a desktop reads it, the
 * quoting of Exec values, and refusing a non-UTF-8 program path. Commands go through test::invoke,
 * while repair_autostart_entry and register_autostart_entry_for are called directly.
 */
#include "shell/app_flags.hpp"

#include <gtest/gtest.h>

#include "core/utf8.hpp"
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
    // A failed command records its error and returns a null Json, so the expectation that uses it
    // fails without stopping the test.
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
  // Setting a flag does not end the first run, although it creates state.json with configVersion
  // 0.
  EXPECT_EQ(call("is_first_run"), true);
  auto state = Json::parse(read_file(root_ / "state.json"));
  EXPECT_EQ(state["configVersion"], 0);
  EXPECT_EQ(state["autoUpdate"], false);
}

TEST_F(AppFlagsTest, SettersKeepOtherKeys) {
  write_file(
      root_ / "state.json",
      R"({"configVersion":1,"currentWorkspaceId":"w","workspaces":[{"id":"w","name":"W"}],"autoUpdate":null})");
  // configVersion 1 makes this no longer a first run, and the null autoUpdate reads as the default
  // true.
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
  // Turning autostart on also turns on the auto-start-backend flag.
  EXPECT_EQ(call("get_auto_start_backend"), true);
  std::string entry = read_file(home_ / ".config/autostart/zelmorvin-velsario.desktop");
  EXPECT_NE(entry.find("\nExec="), std::string::npos);
  EXPECT_NE(entry.find(" --background\n"), std::string::npos);

  fs::remove(autostart_entry_path());
  // When autostart is on, the repair writes a deleted entry again.
  repair_autostart_entry();
  EXPECT_EQ(call("autostart_is_enabled"), true);

  EXPECT_EQ(call("autostart_set_enabled", {{"enabled", false}}), nullptr);
  EXPECT_EQ(call("autostart_is_enabled"), false);
  // After autostart is turned off, the repair does not bring the entry back.
  repair_autostart_entry();
  EXPECT_EQ(call("autostart_is_enabled"), false);
  EXPECT_EQ(call("autostart_set_enabled", {{"enabled", false}}), nullptr);  // already gone
}

// The entry is on only as the desktop reads it: one the user turned off, or one the desktop does
// not load (not UTF-8), is off; and the start-up repair leaves it as the user left it.
TEST_F(AppFlagsTest, AnEntryTheDesktopDoesNotStartIsOff) {
  ASSERT_EQ(call("autostart_set_enabled", {{"enabled", true}}), nullptr);
  const fs::path entry = autostart_entry_path();
  const std::string ours = read_file(entry);
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = ours;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Hidden=true or "Hidden = 1" in the main group turns the entry off, and a later Hidden=false
  // turns it back on. Hidden in another group or in a comment is ignored. A byte that is not UTF-8
  // makes the whole entry off.
  const std::pair<std::string, bool> cases[] = {
      {ours, true},
      {ours + "Hidden=true\n", false},
      {ours + "Hidden = 1\n", false},
      {replaced("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"), false},
      {ours + "Hidden=true\nHidden=false\n", true},
      {ours + "\n[Desktop Action other]\nHidden=true\n", true},
      {ours + "# Hidden=true\n", true},
      {ours + "Comment=caf\xe9\n", false},
  };
  for (const auto& [text, on] : cases) {
    SCOPED_TRACE(text);
    write_file(entry, text);
    EXPECT_EQ(call("autostart_is_enabled"), on);
    repair_autostart_entry();
    // In every case the repair leaves the file byte for byte as written.
    EXPECT_EQ(read_file(entry), text);
  }
}

// A desktop entry is UTF-8 text: a program whose path is not is refused, never named by an entry
// that starts another path or nothing.
TEST_F(AppFlagsTest, AProgramPathThatIsNotUtf8IsRefused) {
  // A lone 0xE9 byte is not valid UTF-8.
  const fs::path program = base_ / "caf\xe9" / "zelmorvin-velsario";
  auto r = register_autostart_entry_for(program);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "程序所在路径不是有效的 UTF-8 文本，开机启动项无法指向它: " + path_text(program));
  // The refusal happens before anything is written.
  EXPECT_FALSE(fs::exists(autostart_entry_path()));
  EXPECT_EQ(call("autostart_is_enabled"), false);
}

// Exec values are quoted by the desktop-entry rules, then escaped as the file's strings.
TEST(DesktopExecArgument, QuotingAndEscapes) {
  // A space or single quote makes the value quoted. Inside quotes a backslash, double quote, $ or
  // backtick gets a backslash, and the file's string escaping then doubles every backslash, so one
  // backslash becomes four. Percent signs are always doubled, and a newline is written as the two
  // characters \n.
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
  // A plain file at .config/autostart makes the entry impossible to write.
  write_file(home_ / ".config/autostart", "a file where the folder should be");
  auto r = test::invoke("autostart_set_enabled", {{"enabled", true}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("autostart enable failed: ", 0), 0u);
  // state.json is not created, so the autoStartBackend flag is not saved when registration fails.
  EXPECT_FALSE(fs::exists(root_ / "state.json"));
}

}  // namespace
}  // namespace zv::shell
