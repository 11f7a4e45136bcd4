// A file the program writes for the user lands where the user chose: an output path given
// relative (to a working folder the user never sees) is refused, and so is a Downloads folder
// that is not absolute.
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/home.hpp"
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
