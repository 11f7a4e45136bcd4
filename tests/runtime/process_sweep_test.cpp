// The sweep and stop-all signal processes found by their command line, so they run inside a
// fresh PID namespace (unshare) where the only processes are the ones the test starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "runtime/process_control.hpp"
#include "runtime/service_control.hpp"
#include "support/fake_backend.hpp"
#include "support/pid_namespace.hpp"
#include "support/temp_env.hpp"

namespace zv::runtime {
namespace {

namespace fs = std::filesystem;

Result<Output> run_in_pid_namespace(const std::string& script,
                                    std::vector<std::pair<std::string, std::string>> env) {
  SpawnOptions o;
  o.argv = {"unshare", "--pid", "--fork", "--mount-proc", "sh", "-c", script};
  for (auto& [k, v] : env) o.set_env(k, v);
  return run_capture(std::move(o));
}

// Script lines that wait until each named fake (its output in $OUT/<name>.out) listens; a fake
// whose port was taken ends the script with 98.
std::string wait_until_listening(const std::string& names) {
  return "for fake in " + names + R"(; do
  until grep -q "listening" "$OUT/$fake.out"; do
    if grep -q "port busy" "$OUT/$fake.out"; then exit 98; fi
    sleep 0.02
  done
done
)";
}

class ProcessSweepTest : public test::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    if (test::in_pid_namespace()) return;
    if (!test::pid_namespace_available()) GTEST_SKIP() << "unshare --pid is not available here";
  }
};

// Pid 1 of the namespace is a shell, and init of a namespace cannot be killed from inside it,
// so it stands for a process that no signal ends.
ZV_INNER_TEST_F(ProcessSweepTest, UnkillableInside) {
  test::HeldPort silent;
  auto init = ProcessHandle::open(1);
  ASSERT_TRUE(init);
  auto stopped = graceful_stop(*init, silent.port());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "pid 1 still running after graceful + forced stop");
}

TEST_F(ProcessSweepTest, UnkillableProcessIsReported) {
  auto ran = test::run_test_in_pid_namespace("ProcessSweepTest.UnkillableInside", base_, false);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_NE(ran->out.find("[  PASSED  ] 1 test"), std::string::npos) << ran->out << ran->err;
  EXPECT_NE(ran->out.find("inner exit=0"), std::string::npos) << ran->out;
}

// The stop paths that may meet a backend after its pid has passed on: the service stop and
// stop-all through a PID file, and the sweep through the command line.
struct StopPath {
  const char* name;
  bool recorded;
  std::function<void()> stop;
};

const std::vector<StopPath>& stop_paths() {
  static const std::vector<StopPath> paths = {
      {"service stop", true, [] { (void)zelmorvin_service_stop("ws"); }},
      {"stop all", true, [] { (void)zelmorvin_stop_all_processes(); }},
      {"sweep", false, [] { (void)kill_zelmorvin_orphans(); }},
  };
  return paths;
}

std::string read_line(Child& child) {
  std::string line;
  char c;
  while (::read(child.stdout_fd(), &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// A backend of workspace ws that says "term" for each terminate signal and keeps running;
// recorded in its PID file when `recorded`.
Child start_backend_ignoring_term(const fs::path& ws, bool recorded) {
  const std::string code = R"(import signal
signal.signal(signal.SIGTERM, lambda *_: print("term", flush=True))
print("ready", flush=True)
while True: signal.pause()
)";
  SpawnOptions o;
  o.argv = {"python3", "-c", code, "-m", "zelmorvin.main", "serve"};
  o.cwd = ws;
  o.out = Stdio::pipe();
  Child backend = std::move(spawn(o)).value();
  EXPECT_EQ(read_line(backend), "ready");
  if (recorded) {
    EXPECT_TRUE(write_pid_file("ws", static_cast<uint32_t>(backend.pid())));
  }
  return backend;
}

// Ends `backend` and hands its pid to an unrelated process (through ns_last_pid).
Child hand_pid_on(Child& backend) {
  auto pid = backend.pid();
  backend.kill(SIGKILL);
  backend.wait();
  std::ofstream("/proc/sys/kernel/ns_last_pid") << pid - 1;
  Child bystander = std::move(spawn({.argv = {"sleep", "600"}})).value();
  EXPECT_EQ(bystander.pid(), pid) << "the pid was not handed on";
  return bystander;
}

// The workspace ws, whose port nothing listens on: the shutdown request is refused at once.
fs::path workspace_without_listener(const fs::path& root) {
  fs::path ws = root / "workspaces" / "ws";
  test::HeldPort silent;
  test::write_workspace_port(ws, silent.port());
  fs::create_directories(root / "run");
  return ws;
}

// Ends the process that took the pid and answers the signal that ended it. A signal arrives
// after the kill that sent it has returned, so the process ends itself with the last signal of
// all: any signal a stop sent it is delivered first.
int end_bystander(Child& bystander) {
  bystander.kill(SIGRTMAX);
  int ended_by = bystander.wait().signal;
  remove_file_quietly(service_pid_file("ws"));
  return ended_by;
}

// A process that took a backend's pid while a stop waited for that backend to end is never
// signalled. Once a stop has sent the terminate signal, the test ends the backend itself and
// hands its pid on; the process that took it must outlive every stop path.
ZV_INNER_TEST_F(ProcessSweepTest, APidTakenDuringTheGraceIsNotSignalledInside) {
  fs::path ws = workspace_without_listener(root_);
  for (const auto& path : stop_paths()) {
    SCOPED_TRACE(path.name);
    Child backend = start_backend_ignoring_term(ws, path.recorded);
    std::thread stop(path.stop);
    EXPECT_EQ(read_line(backend), "term");
    Child bystander = hand_pid_on(backend);
    stop.join();
    EXPECT_EQ(end_bystander(bystander), SIGRTMAX) << "the process that took the pid was signalled";
  }
}

TEST_F(ProcessSweepTest, APidTakenDuringTheGraceIsNotSignalled) {
  auto ran = test::run_test_in_pid_namespace(
      "ProcessSweepTest.APidTakenDuringTheGraceIsNotSignalledInside", base_, false);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_NE(ran->out.find("[  PASSED  ] 1 test"), std::string::npos) << ran->out << ran->err;
}

// The same when the backend outlives the grace period and its pid passes on between the last
// look that found it running and the forced kill: the kill must not reach the new process.
ZV_INNER_TEST_F(ProcessSweepTest, APidTakenBeforeTheForcedKillIsNotSignalledInside) {
  fs::path ws = workspace_without_listener(root_);
  for (const auto& path : stop_paths()) {
    SCOPED_TRACE(path.name);
    Child backend = start_backend_ignoring_term(ws, path.recorded);
    auto pid = static_cast<uint32_t>(backend.pid());
    std::optional<Child> bystander;
    set_before_forced_kill([&](uint32_t target) {
      if (target == pid && !bystander) bystander = hand_pid_on(backend);
    });
    path.stop();
    set_before_forced_kill({});
    ASSERT_TRUE(bystander) << "no forced kill was sent";
    EXPECT_EQ(end_bystander(*bystander), SIGRTMAX) << "the process that took the pid was signalled";
  }
}

TEST_F(ProcessSweepTest, APidTakenBeforeTheForcedKillIsNotSignalled) {
  auto ran = test::run_test_in_pid_namespace(
      "ProcessSweepTest.APidTakenBeforeTheForcedKillIsNotSignalledInside", base_, false);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_NE(ran->out.find("[  PASSED  ] 1 test"), std::string::npos) << ran->out << ran->err;
}

TEST_F(ProcessSweepTest, StopAllStopsRecordedThenOrphansAndSparesLookalikes) {
  fs::path python = root_ / "venv" / "bin" / "python";
  test::install_fake_python(python);
  fs::path ws1 = root_ / "workspaces" / "ws1";
  fs::path ws2 = root_ / "workspaces" / "ws2";
  fs::create_directories(root_ / "run");
  write_file(root_ / "run" / "zelmorvin-dead.pid", "999999");
  fs::path out = base_ / "out";
  fs::create_directories(out);

  // A recorded backend, an unrecorded one, a process whose arguments merely mention the
  // backend, and a backend of another user. The listing starts once the three fakes listen:
  // then each runs Python (a fork of the interpreter wrapper that has not exec'd yet carries
  // the backend's arguments too) and the other user's has switched user. A fake whose port was
  // taken ends the run with 98, and it runs once more on fresh ports.
  const std::string script = R"(
cd "$WS1" && "$PY" -m zelmorvin.main serve >"$OUT/ws1.out" 2>&1 & rec=$!
echo "$rec" > "$ROOT/run/zelmorvin-ws1.pid"
cd "$WS2" && "$PY" -m zelmorvin.main serve >"$OUT/ws2.out" 2>&1 & orphan=$!
python3 -c 'import signal; signal.pause()' zelmorvin.main serve zelmorvin-server & bystander=$!
cd / && FAKE_BACKEND_NO_HEARTBEAT=1 FAKE_BACKEND_PORT=$OTHER_PORT setpriv --reuid=65534 \
  --regid=65534 --clear-groups /usr/bin/python3 "$FAKE" -m zelmorvin.main serve \
  >"$OUT/other.out" 2>&1 & other=$!
)" + wait_until_listening("ws1 ws2 other") +
                             R"("$INVOKE" zelmorvin_list_processes '{}' > "$OUT/list.json"
"$INVOKE" zelmorvin_stop_all_processes '{}' > "$OUT/stopped.json"
echo "$rec $orphan" > "$OUT/pids"
kill -0 "$bystander" && echo bystander >> "$OUT/alive"
kill -0 "$other" && echo other >> "$OUT/alive"
kill -9 "$bystander" "$other"
)";
  test::HeldPort port1, port2, other_port;
  Result<Output> ran = fail("not run");
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) {
      for (test::HeldPort* p : {&port1, &port2, &other_port}) p->renew();
    }
    test::write_workspace_port(ws1, port1.port());
    test::write_workspace_port(ws2, port2.port());
    std::string other = std::to_string(other_port.port());
    for (test::HeldPort* p : {&port1, &port2, &other_port}) p->release();
    ran = run_in_pid_namespace(script, {{"PY", python.string()},
                                        {"WS1", ws1.string()},
                                        {"WS2", ws2.string()},
                                        {"ROOT", root_.string()},
                                        {"OUT", out.string()},
                                        {"FAKE", test::fixture_path("fake_backend.py").string()},
                                        {"OTHER_PORT", other},
                                        {"INVOKE", ZV_INVOKE_PATH}});
    if (!ran || ran->status.code != test::kPortBusyExit) break;
  }
  ASSERT_TRUE(ran) << ran.error();

  std::istringstream pids(read_file(out / "pids"));
  uint32_t rec = 0, orphan = 0;
  pids >> rec >> orphan;
  ASSERT_NE(rec, 0u) << ran->err;

  auto listed = parse_json(read_file(out / "list.json"));
  ASSERT_TRUE(listed) << ran->err;
  std::vector<uint32_t> listed_pids;
  for (const auto& p : *listed) {
    listed_pids.push_back(p["pid"].get<uint32_t>());
    EXPECT_NE(p["cmd"].get<std::string>().find("-m zelmorvin.main serve"), std::string::npos);
  }
  std::sort(listed_pids.begin(), listed_pids.end());
  EXPECT_EQ(listed_pids, (std::vector<uint32_t>{std::min(rec, orphan), std::max(rec, orphan)}));

  auto stopped = parse_json(read_file(out / "stopped.json"));
  ASSERT_TRUE(stopped) << ran->err;
  EXPECT_EQ(*stopped, Json({rec, orphan}));  // the recorded service first
  EXPECT_EQ(read_file(out / "alive"), "bystander\nother\n");
  EXPECT_FALSE(fs::exists(root_ / "run" / "zelmorvin-ws1.pid"));
  EXPECT_TRUE(fs::exists(root_ / "run" / "zelmorvin-dead.pid"));  // not running: left alone
}

// Backends of the user's other data roots are not this root's to stop: stop-all and the sweep
// it ends with (which the quit and the exit run too) leave them running. A backend belongs to
// the root its environment names, else the one its working folder lies in, else the one its
// home folder records.
TEST_F(ProcessSweepTest, StopAllTouchesOnlyBackendsOfThisRoot) {
  fs::path python = root_ / "venv" / "bin" / "python";
  test::install_fake_python(python);
  fs::path other_root = base_ / "other-root";
  fs::path ws = root_ / "workspaces" / "ws1";
  fs::path other_ws = other_root / "workspaces" / "o1";
  fs::path outside = base_ / "outside";
  fs::path recording_home = base_ / "recording-home";  // records this root as its custom root
  fs::path plain_home = base_ / "plain-home";
  write_file(recording_home / ".zelmorvin" / "root_config.json",
             Json{{"custom_root", root_.string()}}.dump());
  for (const auto& dir : {ws, other_ws, outside, plain_home, root_ / "run"})
    fs::create_directories(dir);
  fs::path out = base_ / "out";
  fs::create_directories(out);

  // name, working folder, environment: this root's three, then the other roots' two.
  const std::string script = R"(
start() {
  name=$1; dir=$2; shift 2
  (cd "$dir" && env "$@" "$PY" -m zelmorvin.main serve >"$OUT/$name.out" 2>&1) &
}
start env "$OUTSIDE" FAKE_BACKEND_PORT=$P1 FAKE_BACKEND_NO_HEARTBEAT=1
start cwd "$WS" FAKE_BACKEND_PORT=$P2 ZELMORVIN_ROOT=
start home "$OUTSIDE" FAKE_BACKEND_PORT=$P3 FAKE_BACKEND_NO_HEARTBEAT=1 ZELMORVIN_ROOT= HOME="$HOME2"
start other "$OTHER_WS" FAKE_BACKEND_PORT=$P4 ZELMORVIN_ROOT="$OTHER"
start otherhome "$OUTSIDE" FAKE_BACKEND_PORT=$P5 FAKE_BACKEND_NO_HEARTBEAT=1 ZELMORVIN_ROOT= HOME="$HOME3"
)" + wait_until_listening("env cwd home other otherhome") +
                             R"sh(port_of() {
  tr '\0' '\n' < /proc/$1/environ | grep '^FAKE_BACKEND_PORT=' | cut -d= -f2
}
# This root's run folder names the other root's backend: a planted record, not this root's.
ps -eo pid=,args= | grep "[f]ake_backend.py" | while read pid rest; do
  if [ "$(port_of $pid)" = "$P4" ]; then echo "$pid" > "$ROOT/run/zelmorvin-planted.pid"; fi
done
"$INVOKE" zelmorvin_list_processes '{}' > "$OUT/listed.json"
"$INVOKE" zelmorvin_service_stop '{"workspaceId":"planted"}' > "$OUT/planted.json"
"$INVOKE" zelmorvin_stop_all_processes '{}' > "$OUT/stopped.json"
ps -eo pid=,args= | grep "[f]ake_backend.py" | while read pid rest; do
  port_of $pid >> "$OUT/alive"
  kill -9 "$pid"
done
)sh";
  test::HeldPort ports[5];
  Result<Output> ran = fail("not run");
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) {
      for (auto& p : ports) p.renew();
    }
    std::vector<std::pair<std::string, std::string>> env = {
        {"PY", python.string()},         {"WS", ws.string()},
        {"OTHER_WS", other_ws.string()}, {"OTHER", other_root.string()},
        {"OUTSIDE", outside.string()},   {"HOME2", recording_home.string()},
        {"HOME3", plain_home.string()},  {"OUT", out.string()},
        {"ROOT", root_.string()},        {"INVOKE", ZV_INVOKE_PATH}};
    for (int i = 0; i < 5; ++i) {
      env.emplace_back("P" + std::to_string(i + 1), std::to_string(ports[i].port()));
      ports[i].release();
    }
    fs::remove(out / "alive");
    ran = run_in_pid_namespace(script, env);
    if (!ran || ran->status.code != test::kPortBusyExit) break;
  }
  ASSERT_TRUE(ran) << ran.error();
  auto listed = parse_json(read_file(out / "listed.json"));
  ASSERT_TRUE(listed) << ran->out << ran->err;
  EXPECT_EQ(listed->size(), 3u) << *listed;
  auto stopped = parse_json(read_file(out / "stopped.json"));
  ASSERT_TRUE(stopped) << ran->out << ran->err;
  EXPECT_EQ(stopped->size(), 3u) << *stopped;
  // Only the other roots' backends are still there.
  std::istringstream alive(read_file(out / "alive"));
  std::vector<uint16_t> alive_ports;
  for (uint16_t p; alive >> p;) alive_ports.push_back(p);
  std::sort(alive_ports.begin(), alive_ports.end());
  std::vector<uint16_t> expected = {ports[3].port(), ports[4].port()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(alive_ports, expected) << ran->out << ran->err;
}

}  // namespace
}  // namespace zv::runtime
