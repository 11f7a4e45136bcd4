#include "runtime/environment_check.hpp"

#include <gtest/gtest.h>

#include "core/app_version.hpp"
#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"

namespace zv::runtime {
namespace {

namespace fs = std::filesystem;

class EnvironmentCheckTest : public test::TempEnvTest {};

TEST_F(EnvironmentCheckTest, AppVersionMatchesTheConfiguration) {
  auto config = parse_json(read_file(fs::path(ZV_SOURCE_DIR) / "config" / "app.json"));
  ASSERT_TRUE(config);
  EXPECT_EQ((*config)["version"], std::string(kAppVersion));
}

TEST_F(EnvironmentCheckTest, ReportsWhatAnEarlierInstallationLeft) {
  auto empty = check_environment();
  EXPECT_EQ(empty.zelmorvin_root, root_.string());
  EXPECT_FALSE(empty.has_old_venv);
  EXPECT_FALSE(empty.old_version);
  EXPECT_TRUE(empty.conflicts.empty());

  fs::create_directories(root_ / "venv");  // empty: not an old environment
  write_file(root_ / "runtime" / "x", "");
  write_file(root_ / "workspaces" / "w" / "f", std::string(5242879 - 1024, 'x'));
  write_file(root_ / "state.json", R"({"lastInstalledVersion": "1.0.0"})");
  Child live = std::move(spawn({.argv = {"sleep", "infinity"}})).value();
  std::string pid = std::to_string(live.pid());
  write_file(root_ / "run" / "zelmorvin-default.pid", R"({"pid": )" + pid + "}");
  write_file(root_ / "run" / "other.pid", R"({"pid": )" + pid + "}");
  write_file(root_ / "run" / "zelmorvin-bare.pid", pid);  // bare numbers are not listed here
  write_file(root_ / "run" / "zelmorvin-ended.pid", R"({"pid": 999999})");

  auto check = test::invoke("check_environment");
  live.kill(SIGKILL);
  live.wait();
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ((*check)["hasOldVenv"], false);
  EXPECT_EQ((*check)["hasOldRuntime"], true);
  EXPECT_EQ((*check)["hasOldWorkspaces"], true);
  EXPECT_EQ((*check)["oldVersion"], "1.0.0");
  EXPECT_EQ((*check)["currentVersion"], "1.27.5");
  auto running = (*check)["runningProcesses"].get<std::vector<std::string>>();
  std::sort(running.begin(), running.end());
  EXPECT_EQ(running, (std::vector<std::string>{"PID " + pid + " (workspace: default)",
                                               "PID " + pid + " (workspace: unknown)"}));
  EXPECT_EQ((*check)["conflicts"], Json({"检测到 2 个正在运行的 Zelmorvin 进程"}));
  EXPECT_LE((*check)["diskUsageMb"].get<uint64_t>(), 4u);
}

TEST_F(EnvironmentCheckTest, CleansOldEnvironments) {
  const std::string note = "注意: 清理 venv 后已安装的外置模块（vector-memory 等）可能需要重新安装";
  EXPECT_EQ(cleanup_old_environment(false, false).value(), "无需清理");
  fs::create_directories(root_ / "modules" / "whisper");
  EXPECT_EQ(cleanup_old_environment(true, false).value(), "无需清理");  // no venv: no note

  write_file(root_ / "venv" / "bin" / "python", "");
  write_file(root_ / "runtime" / "x", "");
  auto both =
      test::invoke("cleanup_old_environment", {{"cleanVenv", true}, {"cleanRuntime", true}});
  ASSERT_TRUE(both) << both.error();
  EXPECT_EQ(*both, "已清理: venv, runtime (" + note + ")");
  EXPECT_FALSE(fs::exists(root_ / "venv"));
  EXPECT_FALSE(fs::exists(root_ / "runtime"));
}

// The clean-up keeps a folder that is, or holds, a data root the program knows, and says so,
// and what it removed before: a root recorded there holds its own workspaces.
TEST_F(EnvironmentCheckTest, CleanupKeepsAFolderHoldingAKnownRoot) {
  struct Case {
    std::string place;
    std::string answer;
    bool venv_removed;
  };
  const Case cases[] = {
      {"runtime/custom", "清理 runtime 失败: 含有数据目录 ", true},
      {"venv", "清理 venv 失败: 是数据目录 ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place);
    const fs::path recorded = root_ / c.place;
    write_file(home_ / ".zelmorvin/root_config.json",
               Json{{"custom_root", recorded.string()}}.dump());
    write_file(recorded / "workspaces/w/.env", "KEY=theirs");
    write_file(root_ / "venv/bin/python", "");
    write_file(root_ / "runtime/x", "");
    auto cleaned = cleanup_old_environment(true, true);
    ASSERT_FALSE(cleaned);
    EXPECT_EQ(cleaned.error(), c.answer + recorded.string() + "，已保留" +
                                   (c.venv_removed ? " (已清理: venv)" : ""));
    EXPECT_EQ(read_file(recorded / "workspaces/w/.env"), "KEY=theirs");
    EXPECT_EQ(fs::exists(root_ / "venv/bin/python"), !c.venv_removed);
    fs::remove_all(root_);
  }
}

}  // namespace
}  // namespace zv::runtime
