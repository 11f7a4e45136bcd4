#include "data/state_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "core/regular_file.hpp"
#include "core/subprocess.hpp"
#include "data/file_helpers.hpp"
#include "data/process_stat.hpp"
#include "data/state_migration.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"
#include "support/temp_writer.hpp"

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

std::string nested_arrays(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// A crafted file without configVersion: pretty-printing its unknown key multiplies the bytes
// (1,500 levels of 3 KB print as 4.5 MB). The migration never writes a file above the reader's
// cap, and the user is never locked out: the readers and writers go on working.
TEST_F(StateFileTest, MigrationNeverWritesWhatItsReaderRefuses) {
  std::string many_deep = "[";
  for (int i = 0; i < 20; ++i) many_deep += (i ? "," : "") + nested_arrays(500);
  many_deep += "]";
  struct Case {
    std::string name;
    std::string file;
    std::string error;
  } cases[] = {
      {"1,500 levels", R"({"zeta":)" + nested_arrays(1500) + "}",
       "parse state.json failed: JSON nested too deeply (more than 512 levels)"},
      {"200,000 levels", R"({"zeta":)" + nested_arrays(200000) + "}",
       "parse state.json failed: JSON nested too deeply (more than 512 levels)"},
      {"within the depth, too large printed", R"({"zeta":)" + many_deep + "}",
       "serialize state.json failed: the file would be larger than 4 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(state(), c.file);
    auto r = migrate();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(read_file(state()), c.file);
    auto listed = test::invoke("list_workspaces");
    ASSERT_TRUE(listed) << listed.error();
    auto made =
        test::invoke("create_workspace", {{"id", "w1"}, {"name", "W"}, {"setCurrent", true}});
    ASSERT_TRUE(made) << made.error();
    EXPECT_LE(fs::file_size(state()), kSmallFileCap);
    EXPECT_EQ(read_state_file().current_workspace_id, "w1");
    fs::remove_all(root_);
  }
}

// A state the page made too large to read back (a name of megabytes) is not written; the old
// file stays.
TEST_F(StateFileTest, WriterRefusesAStateItsReaderWouldRefuse) {
  ASSERT_TRUE(
      test::invoke("create_workspace", {{"id", "w1"}, {"name", "W"}, {"setCurrent", true}}));
  const std::string before = read_file(state());
  auto made =
      test::invoke("create_workspace",
                   {{"id", "w2"}, {"name", std::string(5 << 20, 'n')}, {"setCurrent", true}});
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "serialize failed: the file would be larger than 4 MiB");
  EXPECT_EQ(read_file(state()), before);
}

// A link planted where the backup goes does not carry the old state out of the data root.
TEST_F(StateFileTest, MigrationBackupIsNeverWrittenThroughALink) {
  fs::path outside = base_ / "outside.txt";
  write_file(outside, "mine");
  fs::create_directories(root_);
  fs::create_symlink(outside, root_ / "state.json.backup-v0");
  write_file(state(), R"({"configVersion": 0})");
  ASSERT_TRUE(migrate());
  EXPECT_EQ(read_file(outside), "mine");
  EXPECT_EQ(read_file(state()), "{\n  \"configVersion\": 1\n}");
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

// Temporary files that killed writers left are removed at the next write into their folder and
// at start-up; a temporary file whose writer may still run, and anything else, stays.
TEST_F(StateFileTest, TempFilesOfKilledWritersAreRemoved) {
  fs::create_directories(root_);
  test::TempWriter killed(root_);
  killed.kill();
  test::TempWriter live(root_);
  ASSERT_TRUE(fs::exists(killed.temp()));
  const std::string dead = killed.temp().filename().string().substr(8);  // "<pid>-7"

  // Named like a temporary file of a dead writer, but locked (a writer in another pid
  // namespace), or not a temporary file at all.
  const std::string locked_name = ".zv-tmp-" + dead + "1";
  const fs::path locked = root_ / locked_name;
  write_file(locked, "x");
  int lock_fd = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lock_fd, 0);
  ASSERT_EQ(::flock(lock_fd, LOCK_EX), 0);
  ASSERT_EQ(::fsetxattr(lock_fd, "user.zelmorvin.temp", locked_name.data(), locked_name.size(), 0),
            0);
  std::vector<fs::path> kept = {live.temp(), locked};
  for (std::string name : {".zv-tmp-" + dead + "x", std::string(".zv-tmp-abc"),
                           std::string(".zv-tmp--7"), ".zv-tmpx-" + dead, ".zv-tmp-" + dead + "-1",
                           "x.zv-tmp-" + dead, "state.json.tmp-" + dead}) {
    write_file(root_ / name, "keep");
    kept.push_back(root_ / name);
  }
  fs::create_directory(root_ / (".zv-tmp-" + dead + "2"));
  fs::create_symlink(root_ / "cli.json", root_ / (".zv-tmp-" + dead + "3"));
  kept.push_back(root_ / (".zv-tmp-" + dead + "2"));
  kept.push_back(root_ / (".zv-tmp-" + dead + "3"));

  ASSERT_TRUE(test::invoke("set_auto_update", {{"enabled", false}}));
  EXPECT_FALSE(fs::exists(killed.temp()));
  EXPECT_EQ(read_state_file().auto_update, false);
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;

  // Once its lock is gone, the locked one goes with the next write into the folder, whichever
  // file that writes.
  ::close(lock_fd);
  ASSERT_TRUE(write_file_atomic(root_ / "cli.json", "{}"));
  EXPECT_FALSE(fs::exists(locked));

  // Start-up clears them before anything else, with or without a state file.
  live.kill();
  fs::remove(state());
  ASSERT_TRUE(migrate());
  EXPECT_FALSE(fs::exists(live.temp()));
}

// A writer killed, its pid since taken by a process that started later (here this one): its
// temporary file is a leftover all the same; one of the process that holds the pid stays.
TEST_F(StateFileTest, TempFilesOfAWriterWhosePidWasTakenAreRemoved) {
  fs::create_directories(root_);
  const std::string pid = std::to_string(::getpid());
  const uint64_t started = read_process_stat(static_cast<uint32_t>(::getpid()))->start_ticks;
  auto marked = [&](const std::string& name) {
    write_file(root_ / name, "{\"half");
    EXPECT_EQ(
        ::setxattr((root_ / name).c_str(), "user.zelmorvin.temp", name.data(), name.size(), 0), 0);
    return root_ / name;
  };
  const fs::path left = marked(".zv-tmp-" + pid + "-" + std::to_string(started - 1) + "-5");
  const fs::path held = marked(".zv-tmp-" + pid + "-" + std::to_string(started) + "-6");
  ASSERT_TRUE(test::invoke("set_auto_update", {{"enabled", false}}));
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(held));
}

}  // namespace
}  // namespace zv::data
