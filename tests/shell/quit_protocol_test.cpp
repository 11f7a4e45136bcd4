// The quit and the exit clean-up stop processes found by their command line, so each case runs
// inside a fresh PID namespace (see support/pid_namespace.hpp): the *Inside tests run there,
// started by the test of the same name without the suffix.
#include "shell/quit_protocol.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <deque>

#include "runtime/heartbeat.hpp"
#include "runtime/managed_child.hpp"
#include "runtime/process_control.hpp"
#include "shell/process_exit.hpp"
#include "support/fake_backend.hpp"
#include "support/fake_desktop_host.hpp"
#include "support/invoke.hpp"
#include "support/pid_file.hpp"
#include "support/pid_namespace.hpp"
#include "support/temp_env.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

class QuitProtocolTest : public test::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    python_ = root_ / "venv" / "bin" / "python";
    test::install_fake_python(python_);
    fs::create_directories(root_ / "run");
  }
  void TearDown() override {
    for (auto& child : children_) {
      child.kill(SIGKILL);
      child.wait();
    }
    TempEnvTest::TearDown();
  }

  // Starts the inner test in its own PID namespace and checks that it passed.
  void expect_inner_passes(const std::string& inner, bool backend_shaped_init = false) {
    if (!test::pid_namespace_available()) GTEST_SKIP() << "unshare --pid is not available here";
    auto ran =
        test::run_test_in_pid_namespace("QuitProtocolTest." + inner, base_, backend_shaped_init);
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_NE(ran->out.find("[  PASSED  ] 1 test"), std::string::npos) << ran->out << ran->err;
    EXPECT_NE(ran->out.find("inner exit=0"), std::string::npos) << ran->out;
  }

  // The fake backend of workspace `id` on a port of its own, listening before this returns.
  Child spawn_backend(const std::string& id) {
    test::HeldPort port;
    return test::spawn_fake_backend(
        {.argv = {python_.string(), "-m", "zelmorvin.main", "serve"}, .err = Stdio::null()},
        root_ / "workspaces" / id, port);
  }
  Child& start_backend(const std::string& id) {
    children_.push_back(spawn_backend(id));
    return children_.back();
  }

  // A process whose command line is not a backend's.
  Child& start_bystander() {
    auto child = spawn({.argv = {"python3", "-c", "import signal; signal.pause()"}});
    EXPECT_TRUE(child) << (child ? "" : child.error());
    children_.push_back(std::move(*child));
    return children_.back();
  }

  void record(const std::string& id, pid_t pid, const std::string& started_by) {
    write_file(runtime::service_pid_file(id),
               Json{{"pid", pid}, {"started_by", started_by}}.dump());
  }

  static bool running(Child& child) { return child.running(); }

  // Pid 1 of the namespace has the backend's command line and ignores every signal: recorded as
  // the backend of the namespace's data root (the quit works on that root), on a port nothing
  // answers on while `silent` is held, so no shutdown request reaches a real backend.
  void record_unkillable_backend(test::HeldPort& silent) {
    root_ = std::getenv(test::kNamespaceRootVar);
    root_var_.reset();
    root_var_.emplace("ZELMORVIN_ROOT", root_.string());
    test::write_workspace_port(root_ / "workspaces" / "default", silent.port());
    write_file(runtime::service_pid_file("default"), "1");
  }

  fs::path python_;
  std::deque<Child> children_;
  test::RecordingSink sink_;
};

TEST_F(QuitProtocolTest, ManagedChildIsStoppedAndTheQuitExits) {
  expect_inner_passes("ManagedChildIsStoppedAndTheQuitExitsInside");
}

ZV_INNER_TEST_F(QuitProtocolTest, ManagedChildIsStoppedAndTheQuitExitsInside) {
  Child child = spawn_backend("ws1");
  uint32_t pid = static_cast<uint32_t>(child.pid());
  test::record_service("ws1", pid);
  {
    auto& slot = runtime::managed_child();
    std::lock_guard lock(slot.mutex);
    slot.process = runtime::ManagedProcess{"ws1", std::move(child), pid};
  }
  // A recorded service whose process has ended: only its files go.
  auto gone = spawn({.argv = {"true"}});
  ASSERT_TRUE(gone);
  pid_t gone_pid = gone->pid();
  gone->wait();
  record("gone", gone_pid, runtime::default_started_by());
  write_file(runtime::service_heartbeat_file("gone"), "{}");

  test::FakeDesktopHost host;
  run_quit(host, sink_);

  EXPECT_EQ(host.calls(), Calls{"exit"});
  EXPECT_TRUE(sink_.events.empty());
  EXPECT_FALSE(runtime::managed_child().process.has_value());
  // Reaped, not left as a zombie: the pid is gone from /proc.
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
  EXPECT_FALSE(fs::exists(runtime::service_pid_file("ws1")));
  EXPECT_FALSE(fs::exists(runtime::service_pid_file("gone")));
  EXPECT_FALSE(fs::exists(runtime::service_heartbeat_file("gone")));
}

TEST_F(QuitProtocolTest, ExternalServicesAreLeftAloneUnlessTheSweepMatches) {
  expect_inner_passes("ExternalServicesAreLeftAloneUnlessTheSweepMatchesInside");
}

ZV_INNER_TEST_F(QuitProtocolTest, ExternalServicesAreLeftAloneUnlessTheSweepMatchesInside) {
  Child& plain = start_bystander();
  record("plain", plain.pid(), "external");
  Child& backend = start_backend("shaped");
  record("shaped", backend.pid(), "external");

  test::FakeDesktopHost host;
  run_quit(host, sink_);

  EXPECT_EQ(host.calls(), Calls{"exit"});
  EXPECT_TRUE(running(plain));
  EXPECT_FALSE(running(backend));  // the first sweep found it by its command line
  EXPECT_TRUE(fs::exists(runtime::service_pid_file("plain")));
  EXPECT_TRUE(fs::exists(runtime::service_pid_file("shaped")));
}

TEST_F(QuitProtocolTest, UnkillableBackendFailsTheQuit) {
  expect_inner_passes("UnkillableBackendFailsTheQuitInside", true);
}

ZV_INNER_TEST_F(QuitProtocolTest, UnkillableBackendFailsTheQuitInside) {
  test::HeldPort silent;
  record_unkillable_backend(silent);

  test::FakeDesktopHost host;
  run_quit(host, sink_);

  EXPECT_EQ(host.calls(), Calls{"show main"});
  ASSERT_EQ(sink_.events.size(), 2u);
  EXPECT_EQ(sink_.events[0].first, "open_status");
  EXPECT_EQ(sink_.events[0].second, Json::object());
  EXPECT_EQ(sink_.events[1].first, "quit_failed");
  EXPECT_EQ(sink_.events[1].second,
            Json({{"message",
                   "退出失败：后台服务仍在运行。\n\n请先在“状态面板”点击“停止服务”，"
                   "确认状态变为“未运行”后再退出。\n\n仍在运行的进程：default (PID=1); "
                   "orphan PID=1"}}));
  EXPECT_TRUE(fs::exists(runtime::service_pid_file("default")));  // the stop failed
}

TEST_F(QuitProtocolTest, AQuitThatMayNotBeRefusedExitsWhateverSurvives) {
  expect_inner_passes("AQuitThatMayNotBeRefusedExitsWhateverSurvivesInside", true);
}

// As above, but asked by a signal: the program exits all the same, with status 1, and the page
// is told nothing.
ZV_INNER_TEST_F(QuitProtocolTest, AQuitThatMayNotBeRefusedExitsWhateverSurvivesInside) {
  test::HeldPort silent;
  record_unkillable_backend(silent);

  test::FakeDesktopHost host;
  run_quit_unrefused(host);

  EXPECT_EQ(host.calls(), Calls{"exit"});
  EXPECT_EQ(process_exit().code, 1);
  EXPECT_FALSE(process_exit().relaunch);
}

TEST_F(QuitProtocolTest, ExitCleanupKillsOnlyRecordedBackends) {
  expect_inner_passes("ExitCleanupKillsOnlyRecordedBackendsInside");
}

ZV_INNER_TEST_F(QuitProtocolTest, ExitCleanupKillsOnlyRecordedBackendsInside) {
  Child& ours = start_backend("ours");
  test::record_service("ours", ours.pid());
  write_file(runtime::service_heartbeat_file("ours"), "{}");
  // The recorded number now names another program: not signalled, its files go.
  Child& reused = start_bystander();
  record("reused", reused.pid(), runtime::default_started_by());
  // Started outside: step one leaves it and its file; the sweep still finds it.
  Child& external = start_backend("outside");
  record("outside", external.pid(), "external");

  exit_cleanup();

  EXPECT_FALSE(running(ours));
  EXPECT_TRUE(running(reused));
  EXPECT_FALSE(running(external));
  EXPECT_FALSE(fs::exists(runtime::service_pid_file("ours")));
  EXPECT_FALSE(fs::exists(runtime::service_heartbeat_file("ours")));
  EXPECT_FALSE(fs::exists(runtime::service_pid_file("reused")));
  EXPECT_TRUE(fs::exists(runtime::service_pid_file("outside")));
}

TEST_F(QuitProtocolTest, FailureMessageListsServicesThenOrphans) {
  QuitSurvivors survivors;
  survivors.services = {{{41, "zelmorvin-velsario", 0, std::nullopt}, "default", ""},
                        {{42, "zelmorvin-velsario", 0, std::nullopt}, "ws2", ""}};
  survivors.orphans = {41, 77};
  std::string message = quit_failed_message(survivors);
  EXPECT_TRUE(message.ends_with(
      "仍在运行的进程：default (PID=41); ws2 (PID=42); orphan PID=41; orphan PID=77"))
      << message;
}

}  // namespace
}  // namespace zv::shell
