// A file the program writes for the user lands where the user chose: an output path given
// relative (to a working folder the user never sees) is refused, and so is a Downloads folder
// that is not absolute.
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "core/home.hpp"
#include "data/output_path.hpp"
#include "support/free_port.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"
#include "support/tree_listing.hpp"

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

  // A command that takes a path, and its other arguments.
  struct Command {
    std::string name;
    Json payload;  // the path goes in as `argument`
    std::string argument;
  };
  static Result<Json> run(const Command& c, const std::string& path) {
    Json payload = c.payload;
    payload[c.argument] = path;
    return test::invoke(c.name, payload);
  }
  // Every command that writes an export where the page says.
  std::vector<Command> export_commands() {
    return {
        {"export_workspace_backup",
         {{"workspaceId", "w1"},
          {"includeUserdata", false},
          {"includeMedia", false},
          {"apiPort", silent_.port()}},
         "outputDir"},
        {"export_env_backup", {{"workspaceId", "w1"}}, "destPath"},
        {"export_diagnostic_bundle", {{"workspaceId", "w1"}}, "destPath"},
    };
  }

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
  std::vector<Command> commands = {
      {"set_custom_root_dir", {{"migrate", false}}, "path"},
      {"set_custom_root_dir", {{"migrate", true}}, "path"},
      {"preflight_migrate_root", Json::object(), "targetPath"},
  };
  for (auto& c : export_commands()) commands.push_back(std::move(c));
  for (const std::string& path : paths) {
    for (const auto& c : commands) {
      SCOPED_TRACE(c.name + " " + testing::PrintToString(path));
      auto r = run(c, path);
      // A preflight answers its verdict: the move is not offered.
      bool refused = !r || (c.name == "preflight_migrate_root" && !(*r)["canMigrate"]);
      EXPECT_TRUE(refused) << r->dump();
    }
    EXPECT_FALSE(checked_data_root(path) && refuse_owned_place_as_root(path)) << path;
    EXPECT_FALSE(walked_output_path(path, "destPath", PathKind::File)) << path;
  }
  EXPECT_TRUE(fs::is_empty(cwd_dir()));
  EXPECT_FALSE(fs::exists(in_etc));
  EXPECT_EQ(read_file(env), "A=1\n");
  EXPECT_FALSE(fs::exists(root_ / "state.json"));
  EXPECT_FALSE(fs::exists(home_ / ".zelmorvin/root_config.json"));
}

// What the program keeps in a data root it knows (the root in use, the default root, the
// recorded root) is no destination, whether it exists yet or not, as a file or as a folder,
// named in another case or through a link (a dangling one included); nor is a root itself, or
// a move's staging folder anywhere. Nothing is written anywhere for any of them.
TEST_F(OutputPathsTest, PlacesTheProgramKeepsAreNoDestination) {
  const fs::path default_root = home_ / ".zelmorvin";
  const fs::path recorded = base_ / "recorded";
  write_file(default_root / "root_config.json", Json{{"custom_root", recorded.string()}}.dump());
  fs::create_directories(recorded);
  fs::create_symlink(root_ / "cli.json", base_ / "dangling");
  fs::create_symlink("root/workspaces/w2/.env", base_ / "relative-dangling");
  fs::create_directory_symlink(root_ / "workspaces", base_ / "to-workspaces");
  const std::string places[] = {
      (root_ / "state.json").string(),
      (root_ / "STATE.JSON").string(),
      (root_ / "state.json.lock").string(),
      (root_ / "root_lease_gate.lock").string(),
      (root_ / "workspaces/w2/.env").string(),
      (root_ / "workspaces/w1/identity/x").string(),
      (root_ / "Workspaces/w1/.env").string(),
      (root_ / "workspaces/w1/DATA/llm_endpoints.json").string(),
      (root_ / "workspaces/w1/logs/zelmorvin-serve.log").string(),
      (root_ / "workspaces/w2").string(),
      (root_ / "venv").string() + "/",
      (root_ / "run/zelmorvin-w1.lock").string(),
      (root_ / "logs/frontend.log").string(),
      (root_ / "data/x").string(),
      (root_ / "workspaces/../cli.json").string(),
      (root_ / "./bin/zelmorvin").string(),
      root_.string(),
      root_.string() + "/",
      (default_root / "root_config.json").string(),
      (default_root / "root_move.json").string(),
      (default_root / "custom_root.txt").string(),
      default_root.string(),
      (recorded / "state.json").string(),
      (base_ / "dangling").string(),
      (base_ / "relative-dangling").string(),
      (base_ / "to-workspaces/w3/.env").string(),
      (base_ / "t/.zelmorvin_move_staging/x").string(),
      (base_ / "t/.Zelmorvin_Move_Staging").string(),
  };
  const std::vector<Command> commands = export_commands();
  // Beside the program's places, a root's folder takes exports like any other, and so does a
  // workspace's.
  for (const auto& c : commands) {
    for (const fs::path& ok : {base_ / "out" / c.name, root_ / "exports" / c.name,
                               root_ / "workspaces/w1/skills/exports" / c.name}) {
      auto r = run(c, ok.string());
      EXPECT_TRUE(r) << c.name << " " << ok << ": " << r.error();
    }
  }
  const auto before = test::tree_of(base_);
  for (const std::string& path : places) {
    for (const auto& c : commands) {
      SCOPED_TRACE(c.name + " " + path);
      auto r = run(c, path);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.argument +
                               " must not replace a file the program manages or lie in one of "
                               "its folders: " +
                               path);
    }
  }
  EXPECT_EQ(test::tree_of(base_), before);
}

// A Downloads folder set inside a data root: an export without a destination, and a log export,
// put nothing into the program's places there.
TEST_F(OutputPathsTest, ADownloadsFolderInADataRootGetsNothingInItsPlaces) {
  const std::pair<fs::path, std::string> cases[] = {
      {root_ / "workspaces/w2", "notes.log"},
      {root_ / "Logs/exports", "notes.log"},
      {root_, "state.json"},
      {root_, "root_lease.lock"},
  };
  // The root's lock files are made by the first command that holds it.
  ASSERT_TRUE(test::invoke("export_env_backup",
                           {{"workspaceId", "w1"}, {"destPath", (base_ / "out.env").string()}}));
  for (const auto& [downloads, name] : cases) {
    SCOPED_TRACE(downloads.string() + " " + name);
    write_file(home_ / ".config/user-dirs.dirs",
               "XDG_DOWNLOAD_DIR=\"" + downloads.string() + "\"\n");
    const auto before = test::tree_of(base_);
    auto log = test::invoke("save_log_export", {{"filename", name}, {"content", "x"}});
    EXPECT_FALSE(log) << *log;
    if (downloads != root_) {
      EXPECT_FALSE(test::invoke("export_env_backup", {{"workspaceId", "w1"}}));
      EXPECT_FALSE(test::invoke("export_diagnostic_bundle", {{"workspaceId", "w1"}}));
    }
    EXPECT_EQ(test::tree_of(base_), before);
  }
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
