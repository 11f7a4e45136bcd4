#include "data/state_file.hpp"

#include <gtest/gtest.h>

#include "data/state_migration.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

class StateFileTest : public test::TempEnvTest {
 protected:
  fs::path state() const { return root_ / "state.json"; }
  Status migrate() { return run_migrations(state(), root_); }
};

TEST_F(StateFileTest, ReadingIsTolerant) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: no file
    uint32_t version;
    size_t workspaces;
  };
  const Case cases[] = {
      {"missing", std::nullopt, 0, 0},
      {"empty file", "", 0, 0},
      {"garbage", "{not json", 0, 0},
      {"invalid utf-8", "{\"installMode\": \"\xFF\"}", 0, 0},
      {"array", "[]", 0, 0},
      {"every key missing", "{}", 1, 0},
      {"version 0", R"({"configVersion": 0, "workspaces": [{"id": "a", "name": "A"}]})", 0, 1},
      {"current", R"({"configVersion": 1, "workspaces": [{"id": "a", "name": "A", "x": 1}]})", 1,
       1},
      {"unknown key", R"({"zeta": [1], "workspaces": []})", 1, 0},
      {"string version", R"({"configVersion": "1"})", 0, 0},
      {"negative version", R"({"configVersion": -1})", 0, 0},
      {"float version", R"({"configVersion": 1.0})", 0, 0},
      {"version too big", R"({"configVersion": 4294967296})", 0, 0},
      {"null version", R"({"configVersion": null})", 0, 0},
      {"null workspaces", R"({"workspaces": null})", 0, 0},
      {"workspace without name", R"({"workspaces": [{"id": "a"}]})", 0, 0},
      {"duplicate key", R"({"installMode": "a", "installMode": "b"})", 0, 0},
      {"duplicate nested key", R"({"workspaces": [{"id": "a", "id": "b", "name": "n"}]})", 0, 0},
      {"wrong switch type", R"({"autoUpdate": "yes"})", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(state());
    if (c.content) write_file(state(), *c.content);
    AppStateFile s = read_state_file();
    EXPECT_EQ(s.config_version, c.version);
    EXPECT_EQ(s.workspaces.size(), c.workspaces);
  }
}

TEST_F(StateFileTest, ReadsEveryKey) {
  write_file(state(), R"({"configVersion": 1, "currentWorkspaceId": "a",
    "workspaces": [{"id": "a", "name": "A"}], "autoStartBackend": true,
    "lastInstalledVersion": "1.2.3", "installMode": "bundled", "autoUpdate": false})");
  AppStateFile s = read_state_file();
  EXPECT_EQ(s.current_workspace_id, "a");
  EXPECT_EQ(s.auto_start_backend, true);
  EXPECT_EQ(s.last_installed_version, "1.2.3");
  EXPECT_EQ(s.install_mode, "bundled");
  EXPECT_EQ(s.auto_update, false);
  EXPECT_EQ(get_current_workspace_id(), "a");
}

TEST_F(StateFileTest, WritesAllKeysInOrderWithoutUnknownOnes) {
  write_file(state(),
             R"({"zeta": 1, "autoUpdate": true, "workspaces": [{"id": "a", "name": "A"}]})");
  ASSERT_TRUE(write_state_file(read_state_file()));
  EXPECT_EQ(read_file(state()), R"({
  "configVersion": 1,
  "currentWorkspaceId": null,
  "workspaces": [
    {
      "id": "a",
      "name": "A"
    }
  ],
  "autoStartBackend": null,
  "lastInstalledVersion": null,
  "installMode": null,
  "autoUpdate": true
})");
  // Nothing was unreadable, so nothing was kept aside.
  for (const auto& e : fs::directory_iterator(root_)) {
    EXPECT_EQ(e.path().filename().string().find("unreadable"), std::string::npos);
  }
}

TEST_F(StateFileTest, UnreadableFileIsKeptAsideBeforeRewrite) {
  write_file(state(), R"({"configVersion": "1", "workspaces": [{"id": "precious"}]})");
  ASSERT_TRUE(write_state_file(read_state_file()));
  std::vector<fs::path> aside;
  for (const auto& e : fs::directory_iterator(root_)) {
    if (e.path().filename().string().starts_with("state.json.unreadable-")) aside.push_back(e);
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(aside[0]), R"({"configVersion": "1", "workspaces": [{"id": "precious"}]})");
  EXPECT_EQ(read_state_file().config_version, 0u);  // the fresh file holds the empty state
}

TEST_F(StateFileTest, CurrentWorkspaceCommand) {
  EXPECT_EQ(*test::invoke("get_current_workspace_id"), Json(nullptr));
  write_file(state(), R"({"currentWorkspaceId": "gone", "workspaces": []})");
  EXPECT_EQ(*test::invoke("get_current_workspace_id"), Json("gone"));
}

TEST_F(StateFileTest, MigrationCases) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;  // empty: untouched
    bool backup;
  };
  const Case cases[] = {
      {"empty object", "{}", "{\n  \"configVersion\": 1\n}", false},
      {"null document", "null", "{\n  \"configVersion\": 1\n}", false},
      {"version 0 with extra key", R"({"zeta": true, "workspaces": [], "configVersion": 0})",
       "{\n  \"configVersion\": 1,\n  \"workspaces\": [],\n  \"zeta\": true\n}", true},
      {"version 2", R"({"configVersion": 2})", "", false},
      {"string version", R"({"configVersion": "1"})", "", false},
      {"negative version", R"({"configVersion": -3})", "", false},
      {"version 0 in low bits", R"({"configVersion": 4294967296})", "{\n  \"configVersion\": 1\n}",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(root_ / "state.json.backup-v0");
    write_file(state(), c.before);
    ASSERT_TRUE(migrate());
    EXPECT_EQ(read_file(state()), c.after.empty() ? c.before : c.after);
    EXPECT_EQ(fs::exists(root_ / "state.json.backup-v0"), c.backup);
    if (c.backup) {
      EXPECT_EQ(read_file(root_ / "state.json.backup-v0"), c.before);
    }
  }
}

TEST_F(StateFileTest, MigrationFailuresLeaveTheFile) {
  EXPECT_TRUE(migrate());  // no file: nothing to do
  EXPECT_FALSE(fs::exists(state()));
  for (std::string bad : {"[1, 2]", "\"text\"", "{oops"}) {
    write_file(state(), bad);
    auto r = migrate();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("parse state.json failed: ")) << r.error();
    EXPECT_EQ(read_file(state()), bad);
  }
}

TEST_F(StateFileTest, FreshInstallIsMigratedOnNextStart) {
  AppStateFile s = read_state_file();
  s.auto_update = true;
  ASSERT_TRUE(write_state_file(s));
  EXPECT_EQ(read_state_file().config_version, 0u);
  ASSERT_TRUE(migrate());
  EXPECT_EQ(read_state_file().config_version, 1u);
  EXPECT_EQ(read_state_file().auto_update, true);
  EXPECT_TRUE(fs::exists(root_ / "state.json.backup-v0"));
}

}  // namespace
}  // namespace zv::data
