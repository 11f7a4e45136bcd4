// A file the program writes for the user lands where the user chose: an output path given
// relative (to a working folder the user never sees) is refused, and so is a Downloads folder
// that is not absolute.
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/home.hpp"
#include "data/output_path.hpp"
#include "support/free_port.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

class OutputPathsTest : public test::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    write_file(root_ / "workspaces/w1/.env", "A=1\n");
    fs::create_directories(cwd_dir());
    old_cwd_ = fs::current_path();
    fs::current_path(cwd_dir());
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    TempEnvTest::TearDown();
  }
  fs::path cwd_dir() { return base_ / "cwd"; }

  fs::path old_cwd_;
  test::HeldPort silent_;
};

TEST_F(OutputPathsTest, RelativeOutputPathsAreRefused) {
  struct Case {
    std::string command;
    std::string argument;
  };
  const Case cases[] = {
      {"export_workspace_backup", "outputDir"},
      {"export_diagnostic_bundle", "destPath"},
      {"export_env_backup", "destPath"},
  };
  for (const auto& c : cases) {
    for (std::string relative : {"out", "./out/file.zip", "../escape", "", "~/x"}) {
      SCOPED_TRACE(c.command + " " + relative);
      Json payload{{"workspaceId", "w1"}, {c.argument, relative}};
      if (c.command == "export_workspace_backup") {
        payload.update(
            {{"includeUserdata", false}, {"includeMedia", false}, {"apiPort", silent_.port()}});
      }
      auto r = test::invoke(c.command, payload);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.argument + " must be an absolute path: \"" + relative + "\"");
    }
  }
  EXPECT_TRUE(fs::is_empty(cwd_dir()));
  EXPECT_FALSE(fs::exists(base_ / "escape"));
}

// One table over every command that takes a data root or a destination: each shape is refused
// by each of them, and nothing is written anywhere, neither in the working folder that
// /proc/self/cwd names, nor in /etc, nor over the workspace's own .env.
TEST_F(OutputPathsTest, HostilePathsAreRefusedByEveryCommandThatTakesOne) {
  const fs::path env = root_ / "workspaces/w1/.env";
  write_file(root_ / "state.json", "{}");
  fs::create_directory_symlink("/proc/self", base_ / "to-proc");
  fs::create_directory_symlink("/etc", base_ / "to-etc");
  fs::create_symlink(env, base_ / "to-env");
  // A name of this test's own in /etc, removed whatever happens: a check that let it through
  // would write there.
  struct RemovedAtEnd {
    fs::path path;
    ~RemovedAtEnd() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } in_etc_guard{fs::path("/etc") / base_.filename()};
  const fs::path& in_etc = in_etc_guard.path;
  const std::string pid = std::to_string(::getpid());
  const std::string paths[] = {
      (base_ / "new\nline").string(),
      (base_ / "nel\xc2\x85").string(),
      (base_ / "ls\xe2\x80\xa8").string(),
      (base_ / "rlo\xe2\x80\xae").string(),
      "/proc/self/cwd",
      "/proc/self/cwd/out",
      "/proc/" + pid + "/root" + base_.string() + "/out",
      (base_ / "to-proc/cwd/out").string(),
      (base_ / "to-etc" / in_etc.filename()).string(),
      "relative/out",
      env.string(),
      (base_ / "to-env").string(),
      (root_ / "state.json").string(),
  };
  struct Command {
    std::string name;
    Json payload;  // the path goes in as `argument`
    std::string argument;
  };
  const Command commands[] = {
      {"set_custom_root_dir", {{"migrate", false}}, "path"},
      {"set_custom_root_dir", {{"migrate", true}}, "path"},
      {"preflight_migrate_root", Json::object(), "targetPath"},
      {"export_workspace_backup",
       {{"workspaceId", "w1"},
        {"includeUserdata", false},
        {"includeMedia", false},
        {"apiPort", silent_.port()}},
       "outputDir"},
      {"export_env_backup", {{"workspaceId", "w1"}}, "destPath"},
      {"export_diagnostic_bundle", {{"workspaceId", "w1"}}, "destPath"},
  };
  for (const std::string& path : paths) {
    for (const auto& c : commands) {
      SCOPED_TRACE(c.name + " " + testing::PrintToString(path));
      Json payload = c.payload;
      payload[c.argument] = path;
      auto r = test::invoke(c.name, payload);
      // A preflight answers its verdict: the move is not offered.
      bool refused = !r || (c.name == "preflight_migrate_root" && !(*r)["canMigrate"]);
      EXPECT_TRUE(refused) << r->dump();
    }
    EXPECT_FALSE(checked_data_root(path)) << path;
    EXPECT_FALSE(checked_output_path(path, "destPath")) << path;
  }
  EXPECT_TRUE(fs::is_empty(cwd_dir()));
  EXPECT_FALSE(fs::exists(in_etc));
  EXPECT_EQ(read_file(env), "A=1\n");
  EXPECT_EQ(read_file(root_ / "state.json"), "{}");
  EXPECT_FALSE(fs::exists(home_ / ".zelmorvin/root_config.json"));
}

// Without a Downloads or Desktop folder a log export lands in <root>/logs, beside the program's
// own logs: it never replaces one of them.
TEST_F(OutputPathsTest, LogExportReplacesNoLogOfTheProgram) {
  write_file(root_ / "logs/frontend.log", "ours\n");
  test::EnvVar no_home("HOME", "relative-home");
  auto refused =
      test::invoke("save_log_export", {{"filename", "frontend.log"}, {"content", "theirs"}});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("filename must not replace a file the program manages"))
      << refused.error();
  EXPECT_EQ(read_file(root_ / "logs/frontend.log"), "ours\n");
  auto saved = test::invoke("save_log_export", {{"filename", "export.log"}, {"content", "x"}});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, (root_ / "logs/export.log").string());
}

// user-dirs.dirs naming a relative folder is not a folder: the Downloads folder in the home
// folder is used instead, and without an absolute home there is none at all.
TEST_F(OutputPathsTest, DownloadsFolderIsAlwaysAbsolute) {
  write_file(home_ / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"dl\"\n");
  EXPECT_EQ(downloads_dir(), home_ / "Downloads");
  auto r = test::invoke("export_env_backup", {{"workspaceId", "w1"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->get<std::string>().starts_with((home_ / "Downloads").string())) << *r;

  write_file(home_ / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"\xff/dl\"\n");
  EXPECT_EQ(downloads_dir(), home_ / "Downloads");

  test::EnvVar relative_home("HOME", "relative-home");
  EXPECT_EQ(downloads_dir(), std::nullopt);
  auto none = test::invoke("export_env_backup", {{"workspaceId", "w1"}});
  // The data root is given absolute; only the Downloads folder is missing.
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Cannot determine Downloads directory");
  EXPECT_TRUE(fs::is_empty(cwd_dir()));
}

}  // namespace
}  // namespace zv::data
