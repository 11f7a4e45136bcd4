// Files the program cannot read are reported by name and left exactly as they are: a shell
// profile is never replaced by the PATH block alone, a backup never quietly leaves a file out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/free_port.hpp"
#include "support/invoke.hpp"
#include "support/unprivileged.hpp"
#include "support/workspace_env.hpp"

namespace zv {
namespace {

namespace fs = std::filesystem;

// SetUp writes a stub venv/bin/python3 under root_ and creates an empty out folder; the backup
// test later checks that a failed export left that folder empty.
class UnreadableFilesTest : public test::WorkspaceEnvTest {
 protected:
  void SetUp() override {
    WorkspaceEnvTest::SetUp();
    // Stops here if the base setup failed fatally, so no files are written after such a failure.
    if (HasFatalFailure()) return;
    write_file(root_ / "venv/bin/python3", "#!/bin/sh\n");
    fs::create_directories(base_ / "out");
  }

  // Sets owner read and write before reading, so a file a test left at 0200 or 0 can be compared
  // with its old content; the file keeps that 0600 mode afterwards.
  static std::string read_as_owner(const fs::path& p) {
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    return read_file(p);
  }
};

TEST_F(UnreadableFilesTest, UnreadableShellProfileFailsRegistrationAndStaysAsItIs) {
  for (const char* name : {".zshrc", ".bashrc"}) {
    SCOPED_TRACE(name);
    fs::path profile = home_ / name;
    write_file(profile, "alias ll='ls -l'\n");
    // Mode 0200 leaves the profile writable but not readable, so the command must fail on the read
    // instead of writing a profile that holds only the PATH block.
    ASSERT_EQ(::chmod(profile.c_str(), 0200), 0);
    ASSERT_TRUE(test::give_to_unprivileged_user(base_));

    auto r = test::invoke_unprivileged("register_cli",
                                       {{"commands", Json::array({"zv"})}, {"addToPath", true}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(r->status.success());
    EXPECT_EQ(r->err, "读取 " + profile.string() +
                          " 失败: Permission denied (os error 13)"
                          "（可取消勾选“添加到 PATH”后重新注册，不会改动 shell 配置文件）\n");
    EXPECT_EQ(read_as_owner(profile), "alias ll='ls -l'\n");
    EXPECT_FALSE(fs::exists(root_ / "cli.json"));
    // Removing the profile leaves only the next name's file in home_ for the next pass.
    fs::remove(profile);
  }
}

TEST_F(UnreadableFilesTest, UnreadableRegularFileFailsTheBackupByNameAndLeavesNoArchive) {
  test::HeldPort silent;  // a port nothing answers on
  const Json payload{{"workspaceId", "w1"},
                     {"outputDir", (base_ / "out").string()},
                     {"includeUserdata", false},
                     {"includeMedia", false},
                     {"apiPort", silent.port()}};
  // Special files stay skipped: reading one could block for ever.
  ASSERT_EQ(::mkfifo((ws() / "identity/pipe").c_str(), 0644), 0);
  // Each pass leaves the previous file at 0600 through read_as_owner, so only the current file is
  // unreadable and the error names exactly that file.
  for (const char* name : {".env", "identity/SOUL.md"}) {
    SCOPED_TRACE(name);
    fs::path file = ws() / name;
    std::string before = read_file(file);
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    ASSERT_TRUE(test::give_to_unprivileged_user(base_));

    auto r = test::invoke_unprivileged("export_workspace_backup", payload);
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(r->status.success());
    EXPECT_EQ(r->err, "read " + std::string(name) + " failed: Permission denied (os error 13)\n");
    EXPECT_TRUE(fs::is_empty(base_ / "out"));
    EXPECT_EQ(read_as_owner(file), before);
  }
  // Both files are readable again and the FIFO is still there, so this success shows that the FIFO
  // is skipped rather than read.
  ASSERT_TRUE(test::give_to_unprivileged_user(base_));
  auto readable = test::invoke_unprivileged("export_workspace_backup", payload);
  ASSERT_TRUE(readable) << readable.error();
  EXPECT_TRUE(readable->status.success()) << readable->err;
}

}  // namespace
}  // namespace zv
