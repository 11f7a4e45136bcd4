#include "runtime/process_control.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "runtime/process_info.hpp"
#include "support/fake_backend.hpp"
#include "support/temp_env.hpp"

namespace zv::runtime {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FakeBackend;

class ProcessControlTest : public test::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    python_ = root_ / "venv" / "bin" / "python";
    test::install_fake_python(python_);
    port_ = test::unused_loopback_port();
    workspace_ = root_ / "workspaces" / "ws";
    test::write_workspace_port(workspace_, port_);
  }

  Child spawn_plain(std::vector<std::string> argv) {
    SpawnOptions o;
    o.argv = std::move(argv);
    return std::move(spawn(o)).value();
  }

  fs::path python_, workspace_;
  uint16_t port_ = 0;
};

TEST_F(ProcessControlTest, ZombieChildIsNotRunning) {
  Child child = spawn_plain({"true"});
  auto pid = static_cast<uint32_t>(child.pid());
  // Not reaped yet: the process is a zombie, which `kill -0` alone would call alive.
  for (int i = 0; i < 100 && is_pid_running(pid); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(is_pid_running(pid));
  EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0) << "still a zombie";
  EXPECT_TRUE(child.try_wait());

  EXPECT_FALSE(is_pid_running(0));
  EXPECT_FALSE(is_pid_running(0xFFFFFFFFu));  // never a process group
  EXPECT_TRUE(kill_pid(0));
}

TEST_F(ProcessControlTest, RecognisesOnlyTheBackendShape) {
  FakeBackend backend(python_, workspace_, {{"FAKE_BACKEND_NO_HEARTBEAT", "1"}});
  Child bystander = spawn_plain({"python3", "-c", "import time; time.sleep(30)", "zelmorvin.main",
                                 "serve", "zelmorvin-server"});
  ASSERT_TRUE(test::wait_for_health(port_));
  auto bystander_pid = static_cast<uint32_t>(bystander.pid());

  EXPECT_TRUE(is_zelmorvin_process(backend.pid()));
  EXPECT_FALSE(is_zelmorvin_process(bystander_pid));
  EXPECT_FALSE(is_zelmorvin_process(static_cast<uint32_t>(::getpid())));

  auto started = process_start_epoch(backend.pid());
  auto ticks = process_start_ticks(backend.pid());
  ASSERT_TRUE(started && ticks);
  auto record = [](uint32_t pid, uint64_t at, std::optional<uint64_t> start_ticks) {
    return PidFileData{pid, "desktop", at, start_ticks};
  };
  EXPECT_TRUE(is_pid_file_valid(record(backend.pid(), 0, std::nullopt)));
  EXPECT_TRUE(is_pid_file_valid(record(backend.pid(), *started + 4, std::nullopt)));
  EXPECT_FALSE(is_pid_file_valid(record(backend.pid(), *started - 3600, std::nullopt)));  // reused
  EXPECT_FALSE(is_pid_file_valid(record(bystander_pid, 0, std::nullopt)));
  // Recorded ticks decide alone: a wall-clock step of more than 5 s between the start and the
  // writing of the file changes nothing, while other ticks mean another process.
  EXPECT_FALSE(is_pid_file_valid(record(backend.pid(), *started + 6, std::nullopt)));
  EXPECT_TRUE(is_pid_file_valid(record(backend.pid(), *started + 6, *ticks)));
  EXPECT_TRUE(is_pid_file_valid(record(backend.pid(), *started - 3600, *ticks)));
  EXPECT_FALSE(is_pid_file_valid(record(backend.pid(), *started, *ticks + 1)));
  EXPECT_FALSE(is_pid_file_valid(record(backend.pid(), *started, *ticks - 1)));
  EXPECT_FALSE(is_pid_file_valid(record(bystander_pid, 0, process_start_ticks(bystander_pid))));

  // An entry naming the bystander is dropped without a signal.
  ServicePidEntry entry{{bystander_pid, "desktop", 0, std::nullopt},
                        "ws",
                        (root_ / "run" / "zelmorvin-ws.pid").string()};
  test::TempEnvTest::write_file(entry.pid_file, std::to_string(bystander_pid));
  EXPECT_TRUE(stop_service_pid_entry(entry, port_));
  EXPECT_FALSE(fs::exists(entry.pid_file));
  EXPECT_TRUE(is_pid_running(bystander_pid));
  bystander.kill(SIGKILL);
  bystander.wait();
}

TEST_F(ProcessControlTest, GracefulStopWhenShutdownIsAnswered) {
  FakeBackend backend(python_, workspace_, {{"FAKE_BACKEND_IGNORE_TERM", "1"}});
  ASSERT_TRUE(test::wait_for_health(port_));
  auto begin = std::chrono::steady_clock::now();
  EXPECT_TRUE(graceful_stop_pid(backend.pid(), port_));
  // Gone by its own shutdown: the terminate signal it ignores was never needed.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
  EXPECT_FALSE(is_pid_running(backend.pid()));
}

TEST_F(ProcessControlTest, GracefulStopForcesABackendThatIgnoresShutdown) {
  FakeBackend backend(python_, workspace_,
                      {{"FAKE_BACKEND_IGNORE_SHUTDOWN", "1"}, {"FAKE_BACKEND_IGNORE_TERM", "1"}});
  ASSERT_TRUE(test::wait_for_health(port_));
  EXPECT_TRUE(graceful_stop_pid(backend.pid(), port_));
  EXPECT_FALSE(is_pid_running(backend.pid()));
  auto status = backend.child().wait();
  EXPECT_EQ(status.signal, SIGKILL);
}

TEST_F(ProcessControlTest, PortAvailability) {
  EXPECT_TRUE(check_port_available(port_));
  {
    FakeBackend backend(python_, workspace_, {{"FAKE_BACKEND_NO_HEARTBEAT", "1"}});
    ASSERT_TRUE(test::wait_for_health(port_));
    EXPECT_FALSE(check_port_available(port_));
  }
  EXPECT_TRUE(wait_for_port_free(port_));
}

}  // namespace
}  // namespace zv::runtime
