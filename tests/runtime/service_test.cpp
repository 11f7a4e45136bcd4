// The backend service commands against the fake backend, run as real children.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/backend_command.hpp"
#include "runtime/heartbeat.hpp"
#include "runtime/managed_child.hpp"
#include "runtime/process_control.hpp"
#include "runtime/run_files.hpp"
#include "runtime/service_control.hpp"
#include "runtime/service_start.hpp"
#include "support/fake_backend.hpp"
#include "support/invoke.hpp"
#include "support/pid_file.hpp"
#include "support/shipped_server.hpp"
#include "support/temp_env.hpp"
#include "support/wait_until.hpp"

namespace zv::runtime {
namespace {

namespace fs = std::filesystem;
using test::EnvVar;

class ServiceTest : public test::ShippedServerTest {
 protected:
  void SetUp() override {
    test::ShippedServerTest::SetUp();
    venv_ = (root_ / "venv").string();
    python_ = root_ / "venv" / "bin" / "python";
    test::install_fake_python(python_);
    workspace_ = root_ / "workspaces" / "ws";
    test::write_workspace_port(workspace_, port());
  }
  void TearDown() override {
    (void)stop();
    test::ShippedServerTest::TearDown();
  }

  uint16_t port() const { return port_.port(); }
  // The program waits for the port to be free before it spawns the backend and after it stops
  // one: let it go first.
  Result<ServiceStatus> start(const SurvivalWait& survival_wait = wait_half_a_second) {
    port_.release();
    return zelmorvin_service_start(venv_, "ws", survival_wait);
  }
  Result<ServiceStatus> stop() {
    port_.release();
    return zelmorvin_service_stop("ws");
  }

  // Starts the service with `start_once` (which returns the pid it reports) and waits until the
  // backend answers. A port taken between its release and the backend's bind is replaced once.
  template <class StartOnce>
  void start_serving(StartOnce start_once) {
    for (int attempt = 0;; ++attempt) {
      port_.release();
      std::optional<uint32_t> pid = start_once();
      if (pid && test::wait_for_health(port(), *pid)) return;
      std::string log = read_file(workspace_ / "logs" / "zelmorvin-serve.log");
      if (attempt > 0 || log.find("fake backend: port busy") == std::string::npos) {
        ADD_FAILURE() << "the backend did not come up:\n" << log;
        return;
      }
      (void)stop();
      port_.renew();
      test::write_workspace_port(workspace_, port());
    }
  }
  Result<ServiceStatus> start_serving() {
    Result<ServiceStatus> started = fail("not started");
    start_serving([&]() -> std::optional<uint32_t> {
      started = start();
      if (!started) return std::nullopt;
      return started->pid;
    });
    return started;
  }

  fs::path pid_file() const { return root_ / "run" / "zelmorvin-ws.pid"; }
  fs::path lock_file() const { return root_ / "run" / "zelmorvin-ws.lock"; }
  fs::path heartbeat() const { return workspace_ / "data" / "backend.heartbeat"; }
  void write_heartbeat_at(uint64_t timestamp) {
    write_file(heartbeat(),
               R"({"pid": 1, "phase": "running", "timestamp": )" + std::to_string(timestamp) + "}");
  }
  // Writes a heartbeat `age` seconds old and calls `check`, again until one call began and ended
  // within the same clock second: then the age the check saw was exactly `age`. (A call that
  // spans a tick may see one second more, so `check` must not act on what it sees.)
  template <class Check>
  auto with_heartbeat_aged(uint64_t age, Check check) {
    for (;;) {
      uint64_t before = now_epoch_secs();
      write_heartbeat_at(before - age);
      auto seen = check();
      if (now_epoch_secs() == before) return seen;
    }
  }
  static bool gone(uint32_t pid) {
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
  }

  std::string venv_;
  fs::path python_, workspace_;
  test::HeldPort port_;
};

TEST_F(ServiceTest, StartStatusStopRoundTrip) {
  fs::path record = base_ / "backend.json";
  EnvVar record_var("FAKE_BACKEND_RECORD", record.string());
  EnvVar venv_var("VIRTUAL_ENV", "/somewhere/else");
  // The test writes the heartbeat itself; a backend writing it too would race the checks.
  EnvVar no_heartbeat("FAKE_BACKEND_NO_HEARTBEAT", "1");
  // A PID file left by a service that has ended is replaced.
  Child ended = std::move(spawn({.argv = {"true"}})).value();
  auto ended_pid = static_cast<uint32_t>(ended.pid());
  ended.wait();
  write_file(pid_file(), std::to_string(ended_pid));

  Result<Json> started = fail("not started");
  start_serving([&]() -> std::optional<uint32_t> {
    started = test::invoke("zelmorvin_service_start", {{"venvDir", venv_}, {"workspaceId", "ws"}});
    if (!started) return std::nullopt;
    return (*started)["pid"].get<uint32_t>();
  });
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ((*started)["running"], true);
  auto pid = (*started)["pid"].get<uint32_t>();
  EXPECT_NE(pid, ended_pid);
  EXPECT_EQ((*started)["pidFile"], pid_file().string());
  EXPECT_EQ(read_pid_file("ws")->pid, pid);
  EXPECT_FALSE(fs::exists(lock_file()));

  // The child ran the backend module in the workspace with the backend's environment.
  auto seen = parse_json(read_file(record));
  ASSERT_TRUE(seen);
  EXPECT_EQ((*seen)["cwd"], workspace_.string());
  auto argv = (*seen)["argv"].get<std::vector<std::string>>();
  EXPECT_EQ(std::vector<std::string>(argv.end() - 3, argv.end()),
            (std::vector<std::string>{"-m", "zelmorvin.main", "serve"}));
  const Json& env = (*seen)["env"];
  EXPECT_EQ(env["PYTHONUTF8"], "1");
  EXPECT_EQ(env["PYTHONIOENCODING"], "utf-8");
  EXPECT_EQ(env["PYTHONUNBUFFERED"], "1");
  EXPECT_EQ(env["NO_COLOR"], "1");
  EXPECT_EQ(env["ZELMORVIN_ROOT"], root_.string());
  EXPECT_EQ(env["LLM_ENDPOINTS_CONFIG"], (workspace_ / "data" / "llm_endpoints.json").string());
  EXPECT_FALSE(env.contains("VIRTUAL_ENV"));
  EXPECT_FALSE(env.contains("ZELMORVIN_MODULE_PATHS"));
  EXPECT_FALSE(env.contains("PLAYWRIGHT_BROWSERS_PATH"));

  std::string log = read_file(root_ / "logs" / "autostart.log");
  EXPECT_NE(log.find("[service_start] called: ws=ws, venv=" + venv_), std::string::npos);
  EXPECT_NE(log.find("[service_start] spawned pid=" + std::to_string(pid)), std::string::npos);

  auto status = zelmorvin_service_status("ws");
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->running);
  EXPECT_EQ(status->pid, pid);

  // A second start reports the running child and never takes the lock.
  write_file(heartbeat(), "{}");
  auto again = start();
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->pid, pid);
  EXPECT_FALSE(fs::exists(heartbeat()));

  auto stopped = test::invoke("zelmorvin_service_stop", {{"workspaceId", "ws"}});
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(*stopped, Json({{"running", false},
                            {"pid", nullptr},
                            {"pidFile", pid_file().string()},
                            {"heartbeatPhase", ""},
                            {"heartbeatStale", nullptr},
                            {"heartbeatAgeSecs", nullptr}}));
  EXPECT_FALSE(fs::exists(pid_file()));
  EXPECT_FALSE(fs::exists(heartbeat()));
  EXPECT_TRUE(gone(pid)) << "stopped and reaped";
  EXPECT_FALSE(managed_child().process);
}

TEST_F(ServiceTest, ShippedServerIsStartedWhenPresent) {
  test::install_fake_server(server_);
  fs::remove(python_);  // the virtual environment is not looked at
  auto started = start_serving();
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(is_zelmorvin_process(*started->pid));
  auto stopped = stop();
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_TRUE(gone(*started->pid));
}

TEST_F(ServiceTest, RefusedStarts) {
  // Another start holds the lock.
  write_file(lock_file(), "");
  auto locked = start();
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error(), "另一个启动操作正在进行中，请稍候");
  fs::remove(lock_file());

  // Ids and folders from the page cannot lead elsewhere.
  EXPECT_FALSE(zelmorvin_service_start(venv_, "../ws"));
  EXPECT_FALSE(zelmorvin_service_start((base_ / "elsewhere").string(), "ws"));
  EXPECT_FALSE(fs::exists(pid_file()));

  // No program at all.
  fs::remove(python_);
  auto missing = start();
  ASSERT_FALSE(missing);
  std::string py = python_.string();
  EXPECT_EQ(missing.error(), "后端可执行文件不存在: " + py + "\n已检查路径:\n  - bundled: " +
                                 server_.string() + "/zelmorvin-server\n  - venv: " + py +
                                 "\n请尝试: 1) 重新安装桌面端  2) 运行 quickstart.sh 创建 venv");
  EXPECT_FALSE(fs::exists(lock_file()));
}

TEST_F(ServiceTest, ChildWithoutPidFileIsStopped) {
  fs::create_directories(pid_file());  // the PID file cannot be written
  auto r = start();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "write pid file: Is a directory (os error 21)");
  std::string log = read_file(root_ / "logs" / "autostart.log");
  size_t at = log.find("spawned pid=");
  ASSERT_NE(at, std::string::npos);
  auto pid = static_cast<uint32_t>(std::stoul(log.substr(at + 12)));
  EXPECT_TRUE(gone(pid)) << "stopped and reaped, not left running unrecorded";
  EXPECT_FALSE(managed_child().process);
  EXPECT_FALSE(fs::exists(lock_file()));
}

TEST_F(ServiceTest, BusyPortFailsAfterTenSeconds) {
  test::FakeBackend squatter(python_, workspace_, port_, {{"FAKE_BACKEND_NO_HEARTBEAT", "1"}});
  auto begin = std::chrono::steady_clock::now();
  auto r = start();
  auto waited = std::chrono::steady_clock::now() - begin;
  ASSERT_FALSE(r);
  std::string p = std::to_string(port());
  EXPECT_EQ(r.error(), "端口 " + p +
                           " 已被占用，无法启动后端服务。\n可能原因：上次关闭后端口尚未释放、或有"
                           "其他程序占用该端口。\n请稍后重试，或检查是否有其他程序占用端口 " +
                           p + "。");
  EXPECT_GE(waited, std::chrono::seconds(10));
  EXPECT_FALSE(fs::exists(lock_file()));
  EXPECT_FALSE(fs::exists(pid_file()));
}

TEST_F(ServiceTest, ImmediateExitReportsTheLogTail) {
  // 10000 bytes whose byte at 10000 - 6000 lies inside a three-byte character.
  std::string message = std::string(3999, 'a') + "中" + std::string(5998, 'b');
  ASSERT_EQ(message.size(), 10000u);
  EnvVar exit_var("FAKE_BACKEND_EXIT_MESSAGE", message);
  // The survival check runs once the child has certainly ended.
  auto r = start(test::wait_until_exited);
  ASSERT_FALSE(r);
  fs::path log = workspace_ / "logs" / "zelmorvin-serve.log";
  EXPECT_EQ(r.error().rfind("zelmorvin serve 似乎启动后立即退出（PID=", 0), 0u) << r.error();
  std::string expected_end =
      "）。\n请查看服务日志：" + log.string() + "\n\n--- log tail ---\n" + std::string(5998, 'b');
  EXPECT_TRUE(r.error().ends_with(expected_end));
  EXPECT_FALSE(fs::exists(pid_file()));
  EXPECT_FALSE(fs::exists(lock_file()));
  EXPECT_FALSE(managed_child().process);
  EXPECT_FALSE(zelmorvin_service_status("ws")->running);
}

// A service log of any size gives its tail without being read whole: the test process's
// peak memory does not grow by the log's size.
TEST_F(ServiceTest, ImmediateExitReadsOnlyTheEndOfAHugeLog) {
  fs::path log = workspace_ / "logs" / "zelmorvin-serve.log";
  fs::create_directories(log.parent_path());
  constexpr off_t kSize = off_t{1} << 30;  // sparse: costs no disk
  {
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    ::close(fd);
  }
  EnvVar exit_var("FAKE_BACKEND_EXIT_MESSAGE", "the last words");
  auto peak_kib = [] {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
  };
  long before = peak_kib();
  auto r = start(test::wait_until_exited);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().ends_with("the last words")) << r.error().substr(r.error().size() - 100);
  EXPECT_LT(peak_kib() - before, 64 * 1024) << "KiB more at the peak";
}

TEST(ImmediateExitMessage, EndsWithTheLogTailFromACharacterBoundary) {
  struct Case {
    std::string log;
    std::string tail;
    const char* why;
  } cases[] = {
      {"", "", "empty log"},
      {"Traceback\n", "Traceback\n", "short log: whole"},
      {std::string(3997, 'a') + "中" + std::string(6000, 'b'), std::string(6000, 'b'),
       "the last 6000 bytes start at a character"},
      {std::string(3999, 'a') + "中" + std::string(5998, 'b'), std::string(5998, 'b'),
       "cut inside a character: from the next one"},
      {std::string(3998, 'a') + "中" + std::string(5999, 'b'), std::string(5999, 'b'),
       "cut after the first byte of a character"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(immediate_exit_message(42, "/w/logs/zelmorvin-serve.log", c.log),
              "zelmorvin serve 似乎启动后立即退出（PID=42）。\n请查看服务日志："
              "/w/logs/zelmorvin-serve.log\n\n--- log tail ---\n" +
                  c.tail)
        << c.why;
  }
}

TEST_F(ServiceTest, StopKillsABackendThatRefusesShutdown) {
  EnvVar refuse("FAKE_BACKEND_SHUTDOWN_STATUS", "503");
  EnvVar ignore_term("FAKE_BACKEND_IGNORE_TERM", "1");
  auto started = start_serving();
  ASSERT_TRUE(started) << started.error();
  auto stopped = stop();
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_FALSE(stopped->running);
  EXPECT_TRUE(gone(*started->pid));
  EXPECT_FALSE(fs::exists(pid_file()));
}

TEST_F(ServiceTest, StatusReportsHeartbeatAge) {
  EnvVar no_heartbeat("FAKE_BACKEND_NO_HEARTBEAT", "1");
  ASSERT_TRUE(start_serving());
  auto status_now = [] { return zelmorvin_service_status("ws"); };

  auto status = status_now();
  EXPECT_EQ(status->heartbeat_phase, "");
  EXPECT_FALSE(status->heartbeat_stale);
  EXPECT_FALSE(status->heartbeat_age_secs);

  status = with_heartbeat_aged(5, status_now);
  EXPECT_EQ(status->heartbeat_phase, "running");
  EXPECT_EQ(status->heartbeat_stale, false);
  EXPECT_EQ(status->heartbeat_age_secs, 5.0);

  // Stale only past 30 seconds.
  status = with_heartbeat_aged(30, status_now);
  EXPECT_EQ(status->heartbeat_stale, false);
  EXPECT_EQ(status->heartbeat_age_secs, 30.0);
  status = with_heartbeat_aged(31, status_now);
  EXPECT_TRUE(status->running);  // reported, not judged
  EXPECT_EQ(status->heartbeat_stale, true);
  EXPECT_EQ(status->heartbeat_age_secs, 31.0);

  // With no PID file the heartbeat is left alone.
  ASSERT_TRUE(stop());
  write_heartbeat_at(now_epoch_secs() - 5);
  EXPECT_FALSE(zelmorvin_service_status("ws")->running);
  EXPECT_TRUE(fs::exists(heartbeat()));
}

TEST_F(ServiceTest, RecordedBackendLivenessAndStop) {
  // A backend started by an earlier run: known only through its PID file.
  test::FakeBackend backend(python_, workspace_, port_, {{"FAKE_BACKEND_NO_HEARTBEAT", "1"}});
  test::record_service("ws", backend.pid());
  auto alive_now = [] { return zelmorvin_check_pid_alive("ws").value(); };

  EXPECT_EQ(alive_now(), true);  // no heartbeat
  EXPECT_EQ(with_heartbeat_aged(50, alive_now), true);
  // Hung only past 60 seconds (asked without the check, which would stop a hung backend).
  auto stale_now = [] { return is_heartbeat_stale("ws"); };
  EXPECT_EQ(with_heartbeat_aged(60, stale_now), false);
  EXPECT_EQ(with_heartbeat_aged(61, stale_now), true);
  auto status = zelmorvin_service_status("ws");
  EXPECT_TRUE(status->running);
  EXPECT_EQ(status->pid, backend.pid());

  // A start finds it running and spawns nothing.
  auto started = start();
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(started->pid, backend.pid());
  EXPECT_FALSE(managed_child().process);

  write_heartbeat_at(now_epoch_secs() - 61);
  EXPECT_EQ(alive_now(), false);  // hung: stopped
  EXPECT_EQ(backend.child().wait().describe(), "exit status: 0") << "ended by its shutdown";
  EXPECT_FALSE(fs::exists(pid_file()));
  EXPECT_FALSE(fs::exists(heartbeat()));
  EXPECT_EQ(alive_now(), false);
}

TEST_F(ServiceTest, PidFileOfAnUnrelatedProcessIsDroppedWithoutSignal) {
  Child unrelated = std::move(spawn({.argv = {"sleep", "infinity"}})).value();
  auto pid = static_cast<uint32_t>(unrelated.pid());
  fs::create_directories(root_ / "run");
  ASSERT_TRUE(write_pid_file("ws", pid));
  write_heartbeat_at(now_epoch_secs() - 5);

  auto stopped = stop();
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_FALSE(stopped->running);
  EXPECT_FALSE(fs::exists(pid_file()));
  EXPECT_FALSE(fs::exists(heartbeat()));
  EXPECT_FALSE(unrelated.try_wait()) << "never signalled";

  ASSERT_TRUE(write_pid_file("ws", pid));
  EXPECT_FALSE(zelmorvin_service_status("ws")->running);
  EXPECT_FALSE(fs::exists(pid_file()));
  ASSERT_TRUE(write_pid_file("ws", pid));
  EXPECT_EQ(zelmorvin_check_pid_alive("ws").value(), false);
  EXPECT_FALSE(unrelated.try_wait());
  unrelated.kill(SIGKILL);
  unrelated.wait();
}

// Blanks around an id are trimmed by the id check; every run file and the managed child are
// named by that checked id, so " ws" and "ws" are one service.
TEST_F(ServiceTest, IdsWithBlanksNameTheSameService) {
  write_file(lock_file(), "");
  auto locked = zelmorvin_service_start(venv_, " ws");
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error(), "另一个启动操作正在进行中，请稍候");
  fs::remove(lock_file());

  Result<ServiceStatus> started = fail("not started");
  start_serving([&]() -> std::optional<uint32_t> {
    started = zelmorvin_service_start(venv_, " ws\t");
    if (!started) return std::nullopt;
    return started->pid;
  });
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(started->pid_file, pid_file().string());
  EXPECT_EQ(read_pid_file("ws")->pid, started->pid);
  EXPECT_EQ(managed_child().process->workspace_id, "ws");
  for (const char* id : {"ws", " ws", "ws "}) {
    auto status = zelmorvin_service_status(id);
    ASSERT_TRUE(status) << id;
    EXPECT_TRUE(status->running) << id;
    EXPECT_EQ(status->pid, started->pid) << id;
    EXPECT_EQ(zelmorvin_check_pid_alive(id).value(), true) << id;
  }
  auto stopped = zelmorvin_service_stop(" ws");
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_TRUE(gone(*started->pid));
  EXPECT_FALSE(fs::exists(pid_file()));
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "run"), fs::directory_iterator()), 0);
}

std::optional<std::string> value_of(const SpawnOptions& o, const std::string& key) {
  std::optional<std::string> v;
  for (const auto& [k, val] : o.env)
    if (k == key) v = val;
  return v;
}

// The backend works in the root in use, also one whose path is not UTF-8 (a home folder's).
TEST_F(ServiceTest, TheBackendIsHandedTheRootInUse) {
  EXPECT_EQ(value_of(backend_command(venv_, workspace_), "ZELMORVIN_ROOT"), root_.string());
  test::EnvVar unset("ZELMORVIN_ROOT", std::nullopt);
  const fs::path home = base_ / "h\xff\xfe";
  test::EnvVar home_var("HOME", home.string());
  EXPECT_EQ(value_of(backend_command(venv_, workspace_), "ZELMORVIN_ROOT"),
            (home / ".zelmorvin").string());
}

TEST_F(ServiceTest, ModulePathsInTheBackendEnvironment) {
  fs::path modules = root_ / "modules";
  EXPECT_FALSE(value_of(backend_command(venv_, workspace_), "ZELMORVIN_MODULE_PATHS"));
  fs::create_directories(modules / "whisper" / "site-packages");
  EXPECT_EQ(value_of(backend_command(venv_, workspace_), "ZELMORVIN_MODULE_PATHS"),
            (modules / "whisper" / "site-packages").string());
  fs::create_directories(modules / "vector-memory" / "site-packages");
  fs::create_directories(modules / "browser" / "browsers");
  auto command = backend_command(venv_, workspace_);
  EXPECT_EQ(value_of(command, "ZELMORVIN_MODULE_PATHS"),
            (modules / "vector-memory" / "site-packages").string() + ":" +
                (modules / "whisper" / "site-packages").string());
  EXPECT_EQ(value_of(command, "PLAYWRIGHT_BROWSERS_PATH"),
            (modules / "browser" / "browsers").string());

  // The shipped server wins whenever it exists.
  test::install_fake_server(server_);
  EXPECT_EQ(backend_command("/does/not/exist", workspace_).argv,
            (std::vector<std::string>{(base_ / "server" / "zelmorvin-server").string(), "serve"}));
}

}  // namespace
}  // namespace zv::runtime
