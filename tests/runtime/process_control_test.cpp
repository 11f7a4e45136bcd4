#include "runtime/process_control.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include "runtime/process_info.hpp"
#include "support/fake_backend.hpp"
#include "support/temp_env.hpp"
#include "support/wait_until.hpp"

namespace zv::runtime {
namespace {

namespace fs = std::filesystem;
using test::FakeBackend;

class ProcessControlTest : public test::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    python_ = root_ / "venv" / "bin" / "python";
    test::install_fake_python(python_);
    workspace_ = root_ / "workspaces" / "ws";
  }

  Child spawn_plain(std::vector<std::string> argv) {
    SpawnOptions o;
    o.argv = std::move(argv);
    return std::move(spawn(o)).value();
  }

  uint16_t port() const { return port_.port(); }

  fs::path python_, workspace_;
  test::HeldPort port_;
};

TEST_F(ProcessControlTest, ZombieChildIsNotRunning) {
  Child child = spawn_plain({"true"});
  auto pid = static_cast<uint32_t>(child.pid());
  // Not reaped yet: the process is a zombie, which `kill -0` alone would call alive.
  test::wait_until_exited(pid);
  EXPECT_FALSE(is_pid_running(pid));
  EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0) << "still a zombie";
  EXPECT_TRUE(child.try_wait());

  EXPECT_FALSE(is_pid_running(0));
  EXPECT_FALSE(is_pid_running(0xFFFFFFFFu));  // never a process group
  EXPECT_FALSE(ProcessHandle::open(0));
  EXPECT_FALSE(ProcessHandle::open(0xFFFFFFFFu));
}

TEST_F(ProcessControlTest, RecognisesOnlyTheBackendShape) {
  FakeBackend backend(python_, workspace_, port_, {{"FAKE_BACKEND_NO_HEARTBEAT", "1"}});
  // Mentions the backend's words without having its shape.
  Child bystander = spawn_plain({"python3", "-c", "import signal; signal.pause()", "zelmorvin.main",
                                 "serve", "zelmorvin-server"});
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
  // A backend of another data root is not this root's, whichever root's run folder names it.
  test::HeldPort other_port;
  FakeBackend other(
      python_, base_ / "other-root" / "workspaces" / "ws", other_port,
      {{"FAKE_BACKEND_NO_HEARTBEAT", "1"}, {"ZELMORVIN_ROOT", (base_ / "other-root").string()}});
  EXPECT_TRUE(is_zelmorvin_process(other.pid()));
  EXPECT_FALSE(open_backend(other.pid()));
  EXPECT_FALSE(is_pid_file_valid(record(other.pid(), 0, process_start_ticks(other.pid()))));

  // An entry naming the bystander is dropped without a signal.
  ServicePidEntry entry{{bystander_pid, "desktop", 0, std::nullopt},
                        "ws",
                        (root_ / "run" / "zelmorvin-ws.pid").string()};
  test::TempEnvTest::write_file(entry.pid_file, std::to_string(bystander_pid));
  EXPECT_TRUE(stop_service_pid_entry(entry, port()));
  EXPECT_FALSE(fs::exists(entry.pid_file));
  EXPECT_TRUE(is_pid_running(bystander_pid));
  bystander.kill(SIGKILL);
  bystander.wait();
}

TEST_F(ProcessControlTest, GracefulStopWhenShutdownIsAnswered) {
  FakeBackend backend(python_, workspace_, port_, {{"FAKE_BACKEND_IGNORE_TERM", "1"}});
  auto held = open_backend(backend.pid());
  ASSERT_TRUE(held);
  EXPECT_TRUE(graceful_stop(*held, port()));
  EXPECT_FALSE(is_pid_running(backend.pid()));
  // Ended by its own shutdown: the terminate signal it ignores was never needed.
  EXPECT_EQ(backend.child().wait().describe(), "exit status: 0");
}

TEST_F(ProcessControlTest, GracefulStopForcesABackendThatIgnoresShutdown) {
  FakeBackend backend(python_, workspace_, port_,
                      {{"FAKE_BACKEND_IGNORE_SHUTDOWN", "1"}, {"FAKE_BACKEND_IGNORE_TERM", "1"}});
  auto held = open_backend(backend.pid());
  ASSERT_TRUE(held);
  EXPECT_TRUE(graceful_stop(*held, port()));
  EXPECT_FALSE(is_pid_running(backend.pid()));
  auto status = backend.child().wait();
  EXPECT_EQ(status.signal, SIGKILL);
}

TEST_F(ProcessControlTest, PortAvailability) {
  port_.release();
  EXPECT_TRUE(check_port_available(port()));
  {
    FakeBackend backend(python_, workspace_, port_, {{"FAKE_BACKEND_NO_HEARTBEAT", "1"}});
    EXPECT_FALSE(check_port_available(port()));
  }
  EXPECT_TRUE(wait_for_port_free(port()));
}

}  // namespace
}  // namespace zv::runtime
