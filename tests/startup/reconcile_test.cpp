#include <gtest/gtest.h>

#include "runtime/heartbeat.hpp"
#include "runtime/run_files.hpp"
#include "shell/startup_backend.hpp"
#include "startup/startup_fixture.hpp"

namespace zv::test {
namespace {

TEST_F(StartupTest, ReconcileWithoutRunFolderTouchesNothing) {
  shell::startup_reconcile();
  EXPECT_FALSE(fs::exists(data::run_dir()));
}

TEST_F(StartupTest, ReconcileDeletesEveryStartLock) {
  write_file(data::run_dir() / "zelmorvin-a.lock", "");
  write_file(data::run_dir() / "zelmorvin-b.lock", "");
  write_file(data::run_dir() / "notes.locked", "");
  shell::startup_reconcile();
  EXPECT_FALSE(fs::exists(data::run_dir() / "zelmorvin-a.lock"));
  EXPECT_FALSE(fs::exists(data::run_dir() / "zelmorvin-b.lock"));
  EXPECT_TRUE(fs::exists(data::run_dir() / "notes.locked"));
}

TEST_F(StartupTest, ReconcileCleansDeadAndHungServicesAndKeepsHealthyOnes) {
  Child& healthy = start_backend("healthy", unused_loopback_port());
  Child& hung =
      start_backend("hung", unused_loopback_port(), {{"FAKE_BACKEND_HEARTBEAT_AGE", "61"}});
  fs::create_directories(data::run_dir());
  ASSERT_TRUE(runtime::write_pid_file("healthy", healthy.pid()));
  ASSERT_TRUE(runtime::write_pid_file("hung", hung.pid()));
  // A dead service, and a live process that is no backend (its recorded pid was reused).
  write_file(runtime::service_pid_file("dead"), "999999");
  write_file(runtime::service_heartbeat_file("dead"), "{}");
  write_file(runtime::service_pid_file("reused"), std::to_string(::getpid()));
  // The hung one's heartbeat must be on disk before the check.
  for (int i = 0; i < 50 && !runtime::read_heartbeat_file("hung"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

  shell::startup_reconcile();

  EXPECT_TRUE(fs::exists(runtime::service_pid_file("healthy")));
  EXPECT_TRUE(healthy.running());
  EXPECT_FALSE(fs::exists(runtime::service_pid_file("hung")));
  EXPECT_TRUE(hung.wait_for(std::chrono::seconds(5)));
  EXPECT_FALSE(fs::exists(runtime::service_pid_file("dead")));
  EXPECT_FALSE(fs::exists(runtime::service_heartbeat_file("dead")));
  EXPECT_FALSE(fs::exists(runtime::service_pid_file("reused")));
}

}  // namespace
}  // namespace zv::test
