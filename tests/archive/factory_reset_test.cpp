#include "runtime/factory_reset.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "support/temp_env.hpp"
#include "support/unprivileged.hpp"

namespace zv::runtime {
namespace {

namespace fs = std::filesystem;

class FactoryResetTest : public test::TempEnvTest {
 protected:
  static std::function<size_t()> stopped(size_t n) {
    return [n] { return n; };
  }
};

TEST_F(FactoryResetTest, SummaryTexts) {
  auto empty = factory_reset(stopped(0));
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "无需清理（已是初始状态）");
  EXPECT_EQ(*factory_reset(stopped(3)), "无需清理（已是初始状态） (已停止 3 个进程)");

  write_file(root_ / "workspaces/w/.env", "x");
  write_file(root_ / "state.json", "{}");
  write_file(root_ / "state.json.backup-v0", "{}");
  write_file(root_ / "mine.txt", "user file");
  auto two = factory_reset(stopped(2));
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, "已清理: workspaces, state.json (已停止 2 个进程)");
  EXPECT_TRUE(fs::exists(root_ / "state.json.backup-v0"));
  EXPECT_TRUE(fs::exists(root_ / "mine.txt"));

  write_file(root_ / "data", "a file named like the folder");
  write_file(root_ / "cli.json", "{}");
  fs::create_directories(root_ / "bin");
  fs::create_symlink("/etc", root_ / "logs");
  EXPECT_EQ(*factory_reset(stopped(0)), "已清理: logs, bin, data, cli.json");
  EXPECT_TRUE(fs::exists("/etc/hostname") || fs::exists("/etc/passwd"));
}

TEST_F(FactoryResetTest, DefaultRootRecordSurvivesAResetOfACustomRoot) {
  test::EnvVar unset("ZELMORVIN_ROOT", std::nullopt);
  fs::path custom = base_ / "custom";
  write_file(home_ / ".zelmorvin/root_config.json",
             "{\n  \"custom_root\": \"" + custom.string() + "\"\n}");
  write_file(home_ / ".zelmorvin/custom_root.txt", custom.string());
  write_file(custom / "venv/pyvenv.cfg", "x");
  EXPECT_EQ(*factory_reset(stopped(0)), "已清理: venv");
  EXPECT_TRUE(fs::exists(home_ / ".zelmorvin/root_config.json"));
  EXPECT_TRUE(fs::exists(home_ / ".zelmorvin/custom_root.txt"));
}

TEST_F(FactoryResetTest, PartialFailureNamesTheItemAndWhatWasCleaned) {
  write_file(root_ / "venv/locked", "x");
  write_file(root_ / "logs/a.log", "x");
  // The reset runs as a user who may not delete inside venv/ (a folder it cannot write), which
  // fails on every file system, unlike an immutable flag.
  ASSERT_TRUE(test::give_to_unprivileged_user(base_));
  const fs::path venv = root_ / "venv";
  ASSERT_EQ(::geteuid() == 0 ? ::chown(venv.c_str(), 0, 0) : ::chmod(venv.c_str(), 0555), 0);
  auto r = test::invoke_unprivileged("factory_reset", Json::object());
  fs::permissions(venv, fs::perms::owner_all);
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->status.success()) << r->out;
  EXPECT_TRUE(r->err.starts_with("部分重置失败: venv: ")) << r->err;
  EXPECT_TRUE(r->err.ends_with(" (已清理: logs)\n")) << r->err;
  EXPECT_TRUE(fs::exists(venv / "locked"));
  EXPECT_FALSE(fs::exists(root_ / "logs"));
}

// A folder of the root that is, or holds, another data root the program knows holds that root's
// data: the reset keeps it and says so, and goes on with the rest.
TEST_F(FactoryResetTest, AFolderHoldingAKnownRootIsKept) {
  const std::pair<std::string, std::string> cases[] = {
      {"runtime/custom", "runtime: 含有数据目录 "},
      {"venv", "venv: 是数据目录 "},
  };
  for (const auto& [place, kept] : cases) {
    SCOPED_TRACE(place);
    const fs::path recorded = root_ / place;
    write_file(home_ / ".zelmorvin/root_config.json",
               Json{{"custom_root", recorded.string()}}.dump());
    write_file(recorded / "workspaces/w/.env", "KEY=theirs");
    write_file(root_ / "workspaces/w/.env", "KEY=mine");
    auto reset = factory_reset(stopped(0));
    ASSERT_FALSE(reset);
    EXPECT_EQ(reset.error(),
              "部分重置失败: " + kept + recorded.string() + "，已保留 (已清理: workspaces)");
    EXPECT_EQ(read_file(recorded / "workspaces/w/.env"), "KEY=theirs");
    fs::remove_all(root_);
  }
}

// Through the command, in a process namespace of its own so that only the two fake backends
// started there can be stopped.
TEST_F(FactoryResetTest, CommandStopsBackendsFirst) {
  fs::path server = base_ / "zelmorvin-server";
  // Each says so once it runs Python, then lives until it is stopped.
  write_file(server, "import signal\nprint('up', flush=True)\nsignal.pause()\n");
  write_file(root_ / "run/x", "");
  write_file(base_ / "up", "");
  std::string up = (base_ / "up").string();
  std::string run = "python3 '" + server.string() + "' serve >>'" + up + "' & ";
  std::string script = run + run + "until [ \"$(wc -l <'" + up +
                       "')\" -eq 2 ]; do sleep 0.02; done; exec '" + ZV_INVOKE_PATH +
                       "' factory_reset";
  auto r =
      run_capture({.argv = {"unshare", "--pid", "--fork", "--mount-proc", "sh", "-c", script}});
  ASSERT_TRUE(r);
  if (r->err.find("unshare failed") != std::string::npos) GTEST_SKIP() << r->err;
  EXPECT_TRUE(r->status.success()) << r->err;
  EXPECT_EQ(r->out, "\"已清理: run (已停止 2 个进程)\"\n");
  EXPECT_FALSE(fs::exists(root_ / "run"));
}

}  // namespace
}  // namespace zv::runtime
