// Every folder the program writes into below the data root must be a real folder: a link
// planted in the place of one (or of a wrapper) is refused with a clear error and nothing
// lands where it points.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "support/invoke.hpp"
#include "support/workspace_env.hpp"

namespace zv {
namespace {

namespace fs = std::filesystem;

class ManagedFoldersTest : public test::WorkspaceEnvTest {
 protected:
  void SetUp() override {
    WorkspaceEnvTest::SetUp();
    if (HasFatalFailure()) return;
    write_file(root_ / "venv/bin/python3", "#!/bin/sh\n");
    fs::create_directories(elsewhere());
    write_file(outside_file(), "keep");
    fs::permissions(outside_file(), fs::perms(0644));
  }
  fs::path elsewhere() const { return base_ / "elsewhere"; }
  fs::path outside_file() const { return base_ / "outside.txt"; }
};

TEST_F(ManagedFoldersTest, LinksOnTheWayToManagedFilesAreRefused) {
  const std::string refused = "refusing to write through a symbolic link: ";
  struct Case {
    const char* planted;  // below the data root
    bool file_link;       // a link to a file in place of the managed file itself
    const char* command;
    Json payload;
    std::string error;  // the error's start; the planted path follows for a folder
  };
  const Json cli{{"commands", Json::array({"zv"})}, {"addToPath", false}};
  const Json env_edit{{"workspaceId", "w1"},
                      {"entries", Json::array({{{"key", "A"}, {"value", "1"}}})}};
  const Case cases[] = {
      {"bin", false, "register_cli", cli, "创建 bin 目录失败: " + refused},
      // A link in a wrapper's place is no wrapper of the program's: the command is refused.
      {"bin/zv", true, "register_cli", cli,
       "命令名 'zv' 未注册: " + (root_ / "bin/zv").string() +
           " 不是本程序写入的命令包装（内容已被改动或是用户自己的文件），已保留。"
           "请换一个命令名，或先移走该文件"},
      {"logs",
       false,
       "append_frontend_log",
       {{"lines", {"l"}}},
       "create logs dir failed: " + refused},
      {"logs",
       false,
       "start_onboarding_log",
       {{"dateLabel", "x"}},
       "create logs dir failed: " + refused},
      {"workspaces",
       false,
       "create_workspace",
       {{"id", "w2"}, {"name", "W2"}, {"setCurrent", false}},
       refused},
      {"workspaces",
       false,
       "workspace_write_file",
       {{"workspaceId", "w1"}, {"relativePath", "a.txt"}, {"content", "x"}},
       refused},
      {"workspaces/w1/identity", false, "workspace_update_env", env_edit,
       "create identity dir failed: " + refused},
      {"workspaces/w1/identity/personas", false, "list_workspaces", Json::object(),
       "create identity/personas dir failed: " + refused},
      {"workspaces/w1/data", false, "list_workspaces", Json::object(),
       "create data dir failed: " + refused},
      {"run",
       false,
       "zelmorvin_service_start",
       {{"workspaceId", "w1"}, {"venvDir", (root_ / "venv").string()}},
       "create run dir failed: " + refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " with " + c.planted + " a link");
    fs::path planted = root_ / c.planted;
    fs::path aside = planted.string() + ".aside";
    if (fs::exists(fs::symlink_status(planted))) fs::rename(planted, aside);
    fs::create_directories(planted.parent_path());
    fs::create_symlink(c.file_link ? outside_file() : elsewhere(), planted);

    auto answer = test::invoke(c.command, c.payload);
    ASSERT_FALSE(answer) << answer->dump();
    EXPECT_EQ(answer.error(), c.error + (c.file_link ? "" : planted.string()));
    EXPECT_TRUE(fs::is_empty(elsewhere()));
    EXPECT_EQ(read_file(outside_file()), "keep");
    EXPECT_EQ(fs::status(outside_file()).permissions(), fs::perms(0644));

    fs::remove(planted);
    if (fs::exists(fs::symlink_status(aside))) fs::rename(aside, planted);
  }
}

}  // namespace
}  // namespace zv
