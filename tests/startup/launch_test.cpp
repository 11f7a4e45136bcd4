#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/root_lease.hpp"
#include "shell/auto_start_flag.hpp"
#include "shell/crash_log.hpp"
#include "shell/panic_hook.hpp"
#include "shell/startup.hpp"
#include "shell/startup_backend.hpp"
#include "startup/startup_fixture.hpp"

namespace zv::test {
namespace {

using shell::parse_launch_options;

TEST(LaunchOptions, FlagsAndCleanEnvWords) {
  auto o = parse_launch_options({"prog", "--background", "--first-run"});
  EXPECT_TRUE(o.background);
  EXPECT_TRUE(o.first_run);
  EXPECT_EQ(shell::launch_mode(o), "first-run");
  EXPECT_EQ(shell::launch_mode(parse_launch_options({"prog"})), "normal");

  // The words after --clean-env end at the next option.
  o = parse_launch_options({"prog", "--clean-env", "venv", "--background", "runtime"});
  EXPECT_TRUE(o.clean_venv);
  EXPECT_FALSE(o.clean_runtime);
  EXPECT_TRUE(o.background);

  o = parse_launch_options({"prog", "--clean-env", "runtime", "other", "venv"});
  EXPECT_TRUE(o.clean_venv && o.clean_runtime);

  for (auto args : std::vector<std::vector<std::string>>{
           {"prog", "--clean-env"}, {"prog", "--clean-env", "x", "y"}, {"prog", "venv"}}) {
    o = parse_launch_options(args);
    EXPECT_FALSE(o.clean_venv || o.clean_runtime);
    EXPECT_FALSE(shell::run_maintenance_mode(o));
  }
  // Only the first --clean-env counts.
  o = parse_launch_options({"prog", "--clean-env", "--x", "--clean-env", "venv"});
  EXPECT_FALSE(o.clean_venv);
}

TEST(LoopbackBypass, Values) {
  EXPECT_EQ(shell::loopback_bypass_value(std::nullopt), "localhost,127.0.0.1");
  EXPECT_EQ(shell::loopback_bypass_value(""), "localhost,127.0.0.1");
  EXPECT_EQ(shell::loopback_bypass_value("corp.example"), "corp.example,localhost,127.0.0.1");
  EXPECT_EQ(shell::loopback_bypass_value("127.0.0.10"), std::nullopt);  // a plain substring test
}

TEST(LoopbackBypass, BothVariablesIndependently) {
  EnvVar upper("NO_PROXY", "corp.example");
  EnvVar lower("no_proxy", "localhost,127.0.0.1");
  shell::add_loopback_proxy_bypass();
  EXPECT_STREQ(getenv("NO_PROXY"), "corp.example,localhost,127.0.0.1");
  EXPECT_STREQ(getenv("no_proxy"), "localhost,127.0.0.1");
}

TEST_F(StartupTest, CrashLogRecords) {
  shell::write_crash_log("first\nline two");
  shell::write_crash_log("second");
  std::string log = read_file(root_ / "logs" / "crash.log");
  EXPECT_THAT(log,
              ::testing::MatchesRegex("\\[[0-9-]+T[0-9:]+[+-][0-9:]+\\] exe=.* cwd=.* home=.*\n"
                                      "first\\\\nline two\n---\n"
                                      "\\[[0-9-]+T[0-9:]+[+-][0-9:]+\\] exe=.* cwd=.* home=.*\n"
                                      "second\n---\n"));
  EXPECT_NE(log.find(" home=" + home_.string() + "\n"), std::string::npos);
}

TEST_F(StartupTest, CleanEnvCleansAndExitsZero) {
  fs::create_directories(data::venv_dir() / "bin");
  auto status = shell::run_maintenance_mode(parse_launch_options({"prog", "--clean-env", "venv"}));
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(fs::exists(data::venv_dir()));
}

TEST_F(StartupTest, AutoStartSkippedWithoutCurrentWorkspace) {
  shell::start_backend_if_needed("1.27.5");
  EXPECT_NE(autostart_log().find("[auto-start] skipped: no current_workspace_id in state"),
            std::string::npos);
  EXPECT_FALSE(shell::AUTO_START_IN_PROGRESS.load());
}

TEST_F(StartupTest, AutoStartLeavesSameVersionBackendRunning) {
  write_file(
      root_ / "state.json",
      R"({"configVersion": 1, "currentWorkspaceId": "ws", "workspaces": [{"id": "ws", "name": "W"}]})");
  Backend& backend = start_backend("ws");  // its port is in the workspace's .env
  shell::start_backend_if_needed("1.27.5");
  EXPECT_NE(autostart_log().find("[auto-start] app_version=1.27.5, ws_id=ws, port=" +
                                 std::to_string(backend.port) + ", need_start=false"),
            std::string::npos);
  EXPECT_FALSE(shell::AUTO_START_IN_PROGRESS.load());
  EXPECT_TRUE(backend.child.running());
}

// The hook records a panic on any thread, in the crash log and on standard error.
TEST_F(StartupTest, PanicsAreRecorded) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must share this test's data root
  EXPECT_DEATH(
      {
        shell::install_panic_hook();
        std::thread([] { throw std::runtime_error("boom"); }).join();
      },
      "PANIC: uncaught exception: boom");
  EXPECT_DEATH(
      {
        shell::install_panic_hook();
        ::raise(SIGSEGV);
      },
      "PANIC: fatal signal 11 \\(SIGSEGV\\)");
  std::string log = read_file(root_ / "logs" / "crash.log");
  EXPECT_NE(log.find("\nPANIC: uncaught exception: boom\n---\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" home=" + home_.string() + "\nPANIC: fatal signal 11 (SIGSEGV)\n---\n"),
            std::string::npos)
      << log;
  // One record per panic: the abort that ends an uncaught exception is not a second one.
  EXPECT_EQ(log.find("SIGABRT"), std::string::npos) << log;
}

// While a move holds the data root, a panic is not recorded, and the process still ends at once:
// the crash path never waits for the root for long. The alarm is the test's own bound; a crash
// path that waits for the move ends by it instead of the panic's own signal.
TEST_F(StartupTest, APanicDuringAMoveEndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "fast");
  auto move = data::RootLease::for_move();
  ASSERT_TRUE(move) << move.error();
  EXPECT_EXIT(
      {
        ::alarm(5);
        shell::install_panic_hook();
        std::thread([] { throw std::runtime_error("boom"); }).join();
      },
      ::testing::KilledBySignal(SIGABRT), "PANIC: uncaught exception: boom");
  EXPECT_EXIT(
      {
        ::alarm(5);
        shell::install_panic_hook();
        ::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "PANIC: fatal signal 11");
  EXPECT_FALSE(fs::exists(root_ / "logs/crash.log"));
}

// Each record goes to the crash log of the data root in effect when it is written, and a launch
// that does not panic creates nothing.
TEST_F(StartupTest, PanicRecordsFollowTheDataRoot) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const fs::path moved = base_ / "moved-root";
  auto move_root_and = [&](auto panic) {
    shell::install_panic_hook();
    if (fs::exists(root_ / "logs")) std::_Exit(0);  // the launch made the folder: no death
    ::setenv("ZELMORVIN_ROOT", moved.c_str(), 1);
    panic();
  };
  EXPECT_DEATH(move_root_and([] { ::raise(SIGSEGV); }), "PANIC: fatal signal 11");
  EXPECT_DEATH(move_root_and([] { std::thread([] { throw std::runtime_error("late"); }).join(); }),
               "PANIC: uncaught exception: late");
  std::string log = read_file(moved / "logs" / "crash.log");
  EXPECT_NE(log.find("\nPANIC: fatal signal 11 (SIGSEGV)\n---\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nPANIC: uncaught exception: late\n---\n"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(root_ / "logs"));
}

}  // namespace
}  // namespace zv::test
