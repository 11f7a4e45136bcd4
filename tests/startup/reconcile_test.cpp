/*
 * Tests startup_reconcile with the StartupTest fixture's fake backends and hand-written run files.
 * Reconcile removes start-lock files from the run folder and leaves other files there. It keeps
 * healthy recorded services, stops hung ones, and drops the pid and heartbeat files of dead
 * services or of pids now held by a process that is no backend.
 */
#include <gtest/gtest.h>

#include "runtime/heartbeat.hpp"
#include "runtime/run_files.hpp"
#include "shell/startup_backend.hpp"
#include "startup/startup_fixture.hpp"
#include "support/pid_file.hpp"
#include "support/wait_until.hpp"

namespace zv::test {
namespace {

TEST_F(StartupTest, ReconcileWithoutRunFolderTouchesNothing) {
  shell::startup_reconcile();
  // With no run folder, reconcile must not create one.
  EXPECT_FALSE(fs::exists(data::run_dir()));
}

TEST_F(StartupTest, ReconcileDeletesEveryStartLock) {
  write_file(data::run_dir() / "zelmorvin-a.lock", "");
  write_file(data::run_dir() / "zelmorvin-b.lock", "");
  // "notes.locked" lacks the start-lock shape (prefix and ".lock" suffix), so it survives.
  write_file(data::run_dir() / "notes.locked", "");
  shell::startup_reconcile();
  EXPECT_FALSE(fs::exists(data::run_dir() / "zelmorvin-a.lock"));
  EXPECT_FALSE(fs::exists(data::run_dir() / "zelmorvin-b.lock"));
  EXPECT_TRUE(fs::exists(data::run_dir() / "notes.locked"));
}

TEST_F(StartupTest, ReconcileCleansDeadAndHungServicesAndKeepsHealthyOnes) {
  Child& healthy = start_backend("healthy").child;
  // The extra environment variable makes this fake backend the hung one.
  Child& hung = start_backend("hung", {{"FAKE_BACKEND_HEARTBEAT_AGE", "61"}}).child;
  record_service("healthy", healthy.pid());
  record_service("hung", hung.pid());
  // A dead service, and a live process that is no backend (its recorded pid was reused).
  write_file(runtime::service_pid_file("dead"), "999999");
  write_file(runtime::service_heartbeat_file("dead"), "{}");
  // The test process's own pid is alive but is no backend: only its pid file goes, and the test
  // keeps running, so it was not signalled.
  write_file(runtime::service_pid_file("reused"), std::to_string(::getpid()));
  // The hung one's heartbeat must be on disk before the check.
  wait_until([] { return runtime::read_heartbeat_file("hung").has_value(); });

  shell::startup_reconcile();

  EXPECT_TRUE(fs::exists(runtime::service_pid_file("healthy")));
  EXPECT_TRUE(healthy.running());
  EXPECT_FALSE(fs::exists(runtime::service_pid_file("hung")));
  // Exit status 0 shows the hung backend was stopped by a shutdown request rather than killed.
  EXPECT_EQ(hung.wait().describe(), "exit status: 0") << "ended by its shutdown";
  EXPECT_FALSE(fs::exists(runtime::service_pid_file("dead")));
  EXPECT_FALSE(fs::exists(runtime::service_heartbeat_file("dead")));
  EXPECT_FALSE(fs::exists(runtime::service_pid_file("reused")));
}

}  // namespace
}  // namespace zv::test
