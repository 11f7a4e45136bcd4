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

}  // namespace
}  // namespace zv::runtime
