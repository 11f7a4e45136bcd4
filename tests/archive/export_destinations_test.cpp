// An export lands in the folder that was judged and nowhere else. A path's text can tell a
// check another place than the one the system then writes to: a ".." after a folder that is
// not there yet, a hard link to a file of the program's, a folder swapped for a link once it
// was judged. Each is tried against every command that writes an export, through the real
// dispatcher, and the program's files keep their bytes.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/destination.hpp"
#include "support/free_port.hpp"
#include "support/http_test_server.hpp"
#include "support/invoke.hpp"
#include "support/mount_namespace.hpp"
#include "support/temp_env.hpp"
#include "support/tree_listing.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

constexpr const char* kState = R"({"configVersion": 0, "workspaces": []})";
constexpr const char* kEnvOfW1 = "KEY_OF_W1=1\n";
constexpr const char* kEnvOfW2 = "KEY_OF_W2=2\n";
constexpr const char* kOwnedRefusal =
    "must not replace a file the program manages or lie in one of its folders";

class ExportDestinationsTest : public test::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    write_file(root_ / "state.json", kState);
    write_file(root_ / "workspaces/w1/.env", kEnvOfW1);
    write_file(root_ / "workspaces/w2/.env", kEnvOfW2);
    write_file(root_ / "logs/frontend.log", "ours\n");
  }
  void TearDown() override {
    set_before_destination_written(nullptr);
    TempEnvTest::TearDown();
  }

  void expect_program_files_kept() {
    EXPECT_EQ(read_file(root_ / "state.json"), kState);
    EXPECT_EQ(read_file(root_ / "workspaces/w1/.env"), kEnvOfW1);
    EXPECT_EQ(read_file(root_ / "workspaces/w2/.env"), kEnvOfW2);
  }

  void use_as_downloads(const fs::path& folder) {
    write_file(home_ / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + folder.string() + "\"\n");
  }

  // A command that writes an export into `folder`, under `name` where the caller names the
  // file; the Downloads folder stands for `folder` where the command writes there.
  struct Command {
    std::string label;
    bool names_its_file;
    std::function<Result<Json>(const fs::path& folder, const std::string& name)> run;
  };
  std::vector<Command> commands() {
    auto with_dest = [](const char* command) {
      return [command](const fs::path& folder, const std::string& name) {
        return test::invoke(command,
                            {{"workspaceId", "w1"}, {"destPath", (folder / name).string()}});
      };
    };
    auto to_downloads = [this](const char* command) {
      return [this, command](const fs::path& folder, const std::string&) {
        use_as_downloads(folder);
        return test::invoke(command, {{"workspaceId", "w1"}});
      };
    };
    return {
        {"env backup", true, with_dest("export_env_backup")},
        {"diagnostic bundle", true, with_dest("export_diagnostic_bundle")},
        {"log export", true,
         [this](const fs::path& folder, const std::string& name) {
           use_as_downloads(folder);
           return test::invoke("save_log_export", {{"filename", name}, {"content", "exported"}});
         }},
        {"download", true,
         [this](const fs::path& folder, const std::string& name) {
           use_as_downloads(folder);
           return test::invoke(
               "download_file",
               {{"url", server_.url("/status?code=200&body=downloaded")}, {"filename", name}});
         }},
        {"workspace backup", false,
         [this](const fs::path& folder, const std::string&) {
           return test::invoke("export_workspace_backup", {{"workspaceId", "w1"},
                                                           {"outputDir", folder.string()},
                                                           {"includeUserdata", false},
                                                           {"includeMedia", false},
                                                           {"apiPort", silent_.port()}});
         }},
        {"env backup to Downloads", false, to_downloads("export_env_backup")},
        {"diagnostic bundle to Downloads", false, to_downloads("export_diagnostic_bundle")},
    };
  }

  // Every command, into a workspace's .env and into the logs folder of the root, as `root`
  // names it: each is refused, and the root keeps every file as it was. Both places lie a level
  // or two below the root, so the folder a command opens is not the root itself.
  void expect_every_route_refused(const fs::path& root) {
    struct Place {
      fs::path folder;
      std::string name;
    };
    const Place places[] = {{root / "workspaces/w2", ".env"}, {root / "logs", "exported.txt"}};
    for (const Place& place : places) {
      for (const Command& command : commands()) {
        // The program names its file itself: only a folder of the program's refuses it.
        if (!command.names_its_file && place.name == ".env") continue;
        SCOPED_TRACE(command.label + " into " + (place.folder / place.name).string());
        const auto before = test::tree_of(root_);
        auto r = command.run(place.folder, place.name);
        ASSERT_FALSE(r) << r->dump();
        EXPECT_NE(r.error().find(kOwnedRefusal), std::string::npos) << r.error();
        EXPECT_EQ(test::tree_of(root_), before);
      }
    }
    expect_program_files_kept();
  }

  // Every command, into a folder of `base_`: each writes its export there.
  void expect_every_route_taken(const fs::path& folder) {
    for (const Command& command : commands()) {
      SCOPED_TRACE(command.label + " into " + folder.string());
      auto r = command.run(folder, "exported.txt");
      ASSERT_TRUE(r) << r.error();
    }
    expect_program_files_kept();
  }

  test::HeldPort silent_;  // no backend: the backup is the program's own
  test::HttpTestServer server_;
};

// "<missing>/../<link>": the folder that is not there yet is never made, and the link is judged
// where it leads, a workspace's .env, state.json or the logs folder.
TEST_F(ExportDestinationsTest, DotDotAfterAMissingFolderIsJudgedWhereTheLinkLeads) {
  struct Case {
    fs::path link_target;
    std::string name;
  };
  const Case cases[] = {
      {root_ / "workspaces/w2", ".env"},
      {root_, "state.json"},
      {root_ / "logs", "exported.txt"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path link = base_ / ("link-" + std::to_string(n++));
    fs::create_directory_symlink(c.link_target, link);
    const fs::path folder = base_ / "missing" / ".." / link.filename();
    for (const Command& command : commands()) {
      // The program names its file itself: only a folder of the program's refuses it.
      if (!command.names_its_file && c.link_target != root_ / "logs") continue;
      SCOPED_TRACE(command.label + " into " + c.link_target.string() + " as " + c.name);
      const auto before = test::tree_of(root_);
      auto r = command.run(folder, c.name);
      ASSERT_FALSE(r) << r->dump();
      EXPECT_NE(r.error().find(kOwnedRefusal), std::string::npos) << r.error();
      EXPECT_EQ(test::tree_of(root_), before);
      EXPECT_FALSE(fs::exists(base_ / "missing"));
    }
  }
  expect_program_files_kept();
}

// A hard link outside the root to state.json or a workspace's .env is that file: no export
// replaces it, and a download takes the next free name.
TEST_F(ExportDestinationsTest, AHardLinkToAFileOfTheProgramIsNotReplaced) {
  const fs::path out = base_ / "out";
  fs::create_directories(out);
  for (const fs::path& target : {root_ / "state.json", root_ / "workspaces/w1/.env"}) {
    const fs::path link = out / ("linked-" + target.filename().string());
    fs::create_hard_link(target, link);
    for (const Command& command : commands()) {
      if (!command.names_its_file) continue;
      SCOPED_TRACE(command.label + " over a hard link to " + target.string());
      auto r = command.run(out, link.filename().string());
      if (command.label == "download") {
        ASSERT_TRUE(r) << r.error();
        EXPECT_NE(r->get<std::string>(), link.string());
        fs::remove(r->get<std::string>());
      } else {
        ASSERT_FALSE(r) << r->dump();
        EXPECT_NE(r.error().find("refusing to replace a file that has other names (hard links)"),
                  std::string::npos)
            << r.error();
      }
      expect_program_files_kept();
      EXPECT_EQ(fs::hard_link_count(link), 2u);
    }
  }
}

// The folder judged is the folder written: swapped for a link to the root once it was judged,
// it still takes the export (at its new place), and nothing reaches the root.
TEST_F(ExportDestinationsTest, AFolderSwappedForALinkAfterItWasJudgedTakesTheExport) {
  // The root's lock files are made by the first command that holds it.
  for (const Command& command : commands()) {
    auto r = command.run(base_ / "first", "first.txt");
    ASSERT_TRUE(r) << command.label << ": " << r.error();
  }
  int n = 0;
  for (const Command& command : commands()) {
    SCOPED_TRACE(command.label);
    const fs::path out = base_ / ("out-" + std::to_string(n));
    const fs::path moved = base_ / ("moved-" + std::to_string(n++));
    fs::create_directories(out);
    bool swapped = false;
    set_before_destination_written([&] {
      if (std::exchange(swapped, true)) return;
      fs::rename(out, moved);
      fs::create_directory_symlink(root_, out);
    });
    const auto before = test::tree_of(root_);
    auto r = command.run(out, "state.json");
    set_before_destination_written(nullptr);
    ASSERT_TRUE(swapped);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(test::tree_of(root_), before);
    EXPECT_FALSE(fs::is_empty(moved));
  }
  expect_program_files_kept();
}

// A known root is recognised by what it is, not by the name it was given: recorded through a
// link while the export names its real path, or named plainly while the export goes through a
// link. Every export route is refused; beside the root, and through a link to a folder of the
// user's, every route is taken.
TEST_F(ExportDestinationsTest, ARootIsKnownWhateverNameItIsRecordedUnder) {
  const fs::path alias = base_ / "alias";
  fs::create_directory_symlink(root_, alias);
  fs::create_directories(base_ / "theirs");
  fs::create_directory_symlink(base_ / "theirs", base_ / "to-theirs");
  struct Naming {
    std::string label;
    std::optional<std::string> environment;  // ZELMORVIN_ROOT
    std::optional<fs::path> recorded;        // root_config.json's root
    fs::path exported;                       // the root as the export names it
  };
  const Naming namings[] = {
      {"ZELMORVIN_ROOT names a link to the root", alias.string(), std::nullopt, root_},
      {"root_config.json records a link to the root", std::nullopt, alias, root_},
      {"the export goes through a link to the root", root_.string(), std::nullopt, alias},
  };
  for (const Naming& naming : namings) {
    SCOPED_TRACE(naming.label);
    test::EnvVar environment("ZELMORVIN_ROOT", naming.environment);
    if (naming.recorded) {
      write_file(home_ / ".zelmorvin/root_config.json",
                 Json{{"custom_root", naming.recorded->string()}}.dump());
    }
    expect_every_route_refused(naming.exported);
    expect_every_route_taken(base_ / "beside");
    expect_every_route_taken(base_ / "to-theirs/out");
    fs::remove_all(home_ / ".zelmorvin");
  }
  EXPECT_FALSE(fs::is_empty(base_ / "theirs/out"));
}

// A bind mount of the root is the root under a name that no link gives away: the folders of an
// export are compared with the root by identity, level by level up to "/".
ZV_MOUNT_INNER_TEST_F(ExportDestinationsTest, ABindMountOfTheRootIsTheRootInside) {
  const fs::path bound = base_ / "bound";
  fs::create_directories(bound);
  test::BindMount mount(root_, bound);
  ASSERT_TRUE(mount.mounted());
  // The root in use named plainly and the export through the mount, then the other way round.
  expect_every_route_refused(bound);
  {
    test::EnvVar environment("ZELMORVIN_ROOT", bound.string());
    expect_every_route_refused(root_);
  }
  expect_every_route_taken(base_ / "beside");
  // Nor is a place in it a new data root, neither recorded nor moved to.
  const fs::path in_workspace = bound / "workspaces/w9";
  const std::pair<bool, std::string> moves[] = {
      {false, "不能使用程序管理的位置作为数据目录: " + in_workspace.string()},
      {true, "目标路径位于当前数据目录的 workspaces 文件夹内，无法迁移"},
  };
  for (const auto& [migrate, refusal] : moves) {
    auto r = test::invoke("set_custom_root_dir",
                          {{"path", in_workspace.string()}, {"migrate", migrate}});
    ASSERT_FALSE(r) << r->dump();
    EXPECT_EQ(r.error(), refusal);
  }
  EXPECT_FALSE(fs::exists(in_workspace));
  EXPECT_FALSE(fs::exists(home_ / ".zelmorvin/root_config.json"));
}

TEST_F(ExportDestinationsTest, ABindMountOfTheRootIsTheRoot) {
  if (!test::mount_namespace_available()) GTEST_SKIP() << "no private mount namespace here";
  auto ran = test::run_test_in_mount_namespace(
      "ExportDestinationsTest.ABindMountOfTheRootIsTheRootInside");
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_TRUE(ran->status.success()) << ran->out << ran->err;
  EXPECT_NE(ran->out.find("[  PASSED  ] 1 test"), std::string::npos) << ran->out << ran->err;
}

}  // namespace
}  // namespace zv::data
