/*
 * Checks workspace_read_file and workspace_write_file on workspace "dev" under
 * root_/workspaces/dev, both directly and through the command dispatcher. Writes create missing
 * folders and replace old content. Failures come back as error strings that carry the OS message.
 * Paths that are absolute, that hold "..", or that lead outside the folder through a symlink get
 * the same refusal from both calls. A symlink to a folder inside the workspace is followed.
 */
#include "data/workspace_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/invoke.hpp"
#include "support/temp_env.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

class WorkspaceFilesTest : public test::TempEnvTest {
 protected:
  fs::path ws() const { return root_ / "workspaces/dev"; }
};

TEST_F(WorkspaceFilesTest, ReadAndWriteInsideTheWorkspace) {
  ASSERT_TRUE(workspace_write_file("dev", "a/b/c.txt", "hello"));
  EXPECT_EQ(read_file(ws() / "a/b/c.txt"), "hello");
  // "." segments and a doubled slash resolve to the same file, so they are accepted rather than
  // refused.
  EXPECT_EQ(*workspace_read_file("dev", "a/./b//c.txt"), "hello");
  ASSERT_TRUE(workspace_write_file("dev", "a/b/c.txt", "replaced"));
  EXPECT_EQ(read_file(ws() / "a/b/c.txt"), "replaced");

  auto r = test::invoke("workspace_read_file", {{"workspaceId", "dev"}, {"relativePath", "nope"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "read failed: No such file or directory (os error 2)");
  // The bytes 0xFF 0xFE are not valid UTF-8, so the read fails instead of returning them.
  write_file(ws() / "bin", "\xFF\xFE");
  EXPECT_EQ(workspace_read_file("dev", "bin").error(),
            "read failed: stream did not contain valid UTF-8");
  // A FIFO with no writer would block a read forever.
  ASSERT_EQ(::mkfifo((ws() / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(workspace_read_file("dev", "pipe").error(), "read failed: not a regular file (a FIFO)");
}

TEST_F(WorkspaceFilesTest, PathsThatLeaveTheWorkspaceAreRefused) {
  const std::string absolute = "relative path must not be absolute";
  const std::string parent = "relative path must not contain parent directory references (..)";
  const std::string outside = "relative path must stay inside the workspace folder";
  fs::create_directories(ws());
  fs::create_directories(base_ / "elsewhere");
  write_file(base_ / "elsewhere/secret", "s");
  fs::create_symlink(base_ / "elsewhere", ws() / "out");
  // A relative target that climbs out of the workspace and does not exist; refusing it keeps a
  // write from creating base_/escaped.txt.
  fs::create_symlink("../../../escaped.txt", ws() / "dangling");
  fs::create_directories(ws() / "data");
  fs::create_symlink("data", ws() / "inner");

  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"/etc/passwd", absolute},
      {"../x", parent},
      {"a/../../x", parent},
      {"a/..", parent},
      {"out/secret", outside},
      {"out", outside},
      {"dangling", outside},
      {"inner/x.txt", ""},
      // A NUL would end the folder's name early: "data" is no folder of this path.
      {std::string("data\0x/y.txt", 12), "Invalid argument (os error 22)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto w = workspace_write_file("dev", c.path, "x");
    auto rd = workspace_read_file("dev", c.path);
    // An empty expected error means both the write and the read must succeed; inner/x.txt is
    // written first, so the read then finds it.
    if (c.error.empty()) {
      EXPECT_TRUE(w) << w.error();
      EXPECT_TRUE(rd) << rd.error();
    } else {
      ASSERT_FALSE(w);
      EXPECT_EQ(w.error(), c.error);
      ASSERT_FALSE(rd);
      EXPECT_EQ(rd.error(), c.error);
    }
  }
  EXPECT_EQ(read_file(base_ / "elsewhere/secret"), "s");
  EXPECT_FALSE(fs::exists(base_ / "escaped.txt"));
  // The accepted write went through the link into data/x.txt and left inner as a symlink.
  EXPECT_TRUE(fs::is_symlink(ws() / "inner"));
  EXPECT_EQ(read_file(ws() / "data/x.txt"), "x");

  auto bad_id = test::invoke("workspace_write_file",
                             {{"workspaceId", ".."}, {"relativePath", "x"}, {"content", ""}});
  ASSERT_FALSE(bad_id);
  // A ".." id is refused by the id's character rule, through the dispatcher as well.
  EXPECT_EQ(bad_id.error(), "workspace id can only contain a-z, A-Z, 0-9, _ and -");
}

}  // namespace
}  // namespace zv::data
