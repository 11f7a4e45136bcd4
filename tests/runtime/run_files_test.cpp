/*
 * Tests the per-workspace run files under the data root. It covers the PID file in run/, read both
 * as a bare number and as JSON, written with a umask-governed mode and replaced whole on rewrite.
 * It also covers the backend heartbeat and its staleness, the listing of recorded services, the
 * start lock, and the API port read from a workspace's .env. All paths are built from the
 * fixture's root_.
 */
#include "runtime/run_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/json.hpp"
#include "runtime/heartbeat.hpp"
#include "runtime/process_info.hpp"
#include "runtime/start_lock.hpp"
#include "runtime/workspace_port.hpp"
#include "support/fixtures.hpp"
#include "support/temp_env.hpp"

namespace zv::runtime {
namespace {

namespace fs = std::filesystem;

class RunFilesTest : public test::TempEnvTest {
 protected:
  // PID files and start locks live here, named zelmorvin-<id>.pid and zelmorvin-<id>.lock.
  fs::path run() const { return root_ / "run"; }
  // Heartbeats live in the workspace's data folder, not in run/.
  void write_heartbeat(const std::string& ws, const std::string& json) {
    write_file(root_ / "workspaces" / ws / "data" / "backend.heartbeat", json);
  }
};

TEST_F(RunFilesTest, ReadsPidFileForms) {
  struct Case {
    std::string content;
    std::optional<uint32_t> pid;
    std::string started_by;
    uint64_t started_at;
    std::optional<uint64_t> start_ticks = std::nullopt;
  };
  // A record that names no starter gets this default, so bare numbers and JSON without started_by
  // both read back with it.
  const std::string own = default_started_by();
  // A bare number may carry a trailing newline or a leading '+', but it must be nonzero and fit in
  // 32 bits: 4294967296 is one past the limit. JSON must be a single object with an integer pid
  // above zero, a string started_by, and nonnegative integer started_at and start_ticks. Unknown
  // keys are ignored, but trailing text rejects the whole file. A missing started_at reads as 0, a
  // missing start_ticks as none, and start_ticks 0 stays 0.
  const std::vector<Case> cases = {
      {"12345\n", 12345, own, 0},
      {"+42", 42, own, 0},
      {"-5", std::nullopt, "", 0},
      {"4294967296", std::nullopt, "", 0},
      {"0", std::nullopt, "", 0},
      {"12ab", std::nullopt, "", 0},
      {"", std::nullopt, "", 0},
      {R"({"pid": 42})", 42, own, 0},
      {R"({"pid": 0})", std::nullopt, "", 0},
      {R"({"pid": 7, "started_by": "external", "started_at": 1700000000, "extra": [1]})", 7,
       "external", 1700000000},
      {R"({"pid": 7.5})", std::nullopt, "", 0},
      {R"({"pid": 7, "started_at": -1})", std::nullopt, "", 0},
      {R"({"pid": 7, "started_by": 3})", std::nullopt, "", 0},
      {R"({"pid": 7} x)", std::nullopt, "", 0},
      {R"({"pid": 7, "started_at": 5, "start_ticks": 123456})", 7, own, 5, 123456},
      {R"({"pid": 7, "start_ticks": 0})", 7, own, 0, 0},
      {R"({"pid": 7, "start_ticks": -1})", std::nullopt, "", 0},
      {R"({"pid": 7, "start_ticks": "12"})", std::nullopt, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    write_file(run() / "zelmorvin-ws.pid", c.content);
    auto record = read_pid_file("ws");
    // A file that breaks any rule reads as no record, never as a partial one.
    ASSERT_EQ(record.has_value(), c.pid.has_value());
    if (!record) continue;
    EXPECT_EQ(record->pid, *c.pid);
    EXPECT_EQ(record->started_by, c.started_by);
    EXPECT_EQ(record->started_at, c.started_at);
    EXPECT_EQ(record->start_ticks, c.start_ticks);
  }
  EXPECT_FALSE(read_pid_file("missing"));
}

TEST_F(RunFilesTest, WrittenPidFileReadsBack) {
  fs::create_directories(run());
  uint64_t before = now_epoch_secs();
  ASSERT_TRUE(write_pid_file("ws", 4321));
  std::string text = read_file(run() / "zelmorvin-ws.pid");
  // The file is pretty-printed JSON with a two-space indent, pid first, then started_by.
  EXPECT_EQ(text.front(), '{');
  EXPECT_EQ(text.back(), '}');
  EXPECT_NE(text.find("\n  \"pid\": 4321,\n  \"started_by\": \"" + default_started_by()),
            std::string::npos);
  auto record = read_pid_file("ws");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->pid, 4321u);
  EXPECT_NE(record->started_by, "external");
  EXPECT_GE(record->started_at, before);
  EXPECT_LE(record->started_at, now_epoch_secs());

  // A live process's kernel start ticks are recorded as an extra key.
  auto self = static_cast<uint32_t>(::getpid());
  ASSERT_TRUE(write_pid_file("self", self));
  auto own = read_pid_file("self");
  ASSERT_TRUE(own && own->start_ticks);
  EXPECT_EQ(own->start_ticks, process_start_ticks(self));
  EXPECT_TRUE(read_file(run() / "zelmorvin-self.pid")
                  .ends_with(",\n  \"start_ticks\": " + std::to_string(*own->start_ticks) + "\n}"));

  // The slashes in the id send the write into a folder that doesn't exist, so it fails with the OS
  // message as its prefix.
  auto no_dir = write_pid_file("../nowhere/x", 1);
  ASSERT_FALSE(no_dir);
  EXPECT_EQ(no_dir.error().rfind("write pid file: No such file or directory", 0), 0u);
}

// The PID file's mode is 0666 less the umask, whatever the umask is.
TEST_F(RunFilesTest, PidFileModeFollowsTheUmask) {
  fs::create_directories(run());
  // Masks 022, 0, 077 and 027 give modes 0644, 0666, 0600 and 0640.
  for (mode_t mask : {mode_t{022}, mode_t{0}, mode_t{077}, mode_t{027}}) {
    mode_t old = ::umask(mask);
    // Removing the file first means each pass sees the mode of a freshly created file.
    fs::remove(run() / "zelmorvin-ws.pid");
    auto written = write_pid_file("ws", 4321);
    ::umask(old);
    ASSERT_TRUE(written);
    struct stat st;
    ASSERT_EQ(::stat((run() / "zelmorvin-ws.pid").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << std::oct << mask;
  }
}

// A rewrite replaces the file whole: a reader that opened the old record still reads all of it,
// and no temporary file is left beside it.
TEST_F(RunFilesTest, RewrittenPidFileIsReplacedNotTruncated) {
  fs::create_directories(run());
  ASSERT_TRUE(write_pid_file("ws", 4321));
  // The hard link keeps the first file reachable: writing in place would change what it reads,
  // while a rename over the path does not.
  fs::create_hard_link(run() / "zelmorvin-ws.pid", base_ / "old-record");
  std::string old_text = read_file(base_ / "old-record");
  ASSERT_TRUE(write_pid_file("ws", 98765));
  EXPECT_EQ(read_file(base_ / "old-record"), old_text);
  ASSERT_TRUE(read_pid_file("ws"));
  EXPECT_EQ(read_pid_file("ws")->pid, 98765u);
  // Only the PID file remains, so no temporary file from the replacement is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(run()), fs::directory_iterator()), 1);
}

TEST_F(RunFilesTest, HeartbeatPresenceAndStaleness) {
  uint64_t now = now_epoch_secs();
  // A heartbeat without a timestamp reads as none and is never stale.
  write_heartbeat("ws", R"({"pid": 1, "phase": "starting"})");
  EXPECT_FALSE(read_heartbeat_file("ws"));
  EXPECT_FALSE(is_heartbeat_stale("ws"));
  // 1.5 is far in the past yet not stale, so a timestamp that isn't a whole number counts as
  // absent.
  write_heartbeat("ws", R"({"timestamp": 1.5})");
  EXPECT_FALSE(is_heartbeat_stale("ws"));

  write_heartbeat("ws", R"({"pid": 9, "timestamp": )" + std::to_string(now + 1000) + "}");
  auto hb = read_heartbeat_file("ws");
  ASSERT_TRUE(hb);
  // A missing phase reads as empty and a missing http_ready as false.
  EXPECT_EQ(hb->phase, "");
  EXPECT_FALSE(hb->http_ready);
  EXPECT_EQ(is_heartbeat_stale("ws"), false);  // a future stamp is not stale

  // Staleness is judged against the current whole second; allow for one tick between the write
  // and the check.
  write_heartbeat("ws", R"({"pid": 9, "timestamp": )" + std::to_string(now - 58) + "}");
  // At 58 seconds it stays fresh even if a tick passes; 61 is past the limit.
  EXPECT_EQ(is_heartbeat_stale("ws"), false);
  write_heartbeat("ws", R"({"pid": 9, "timestamp": )" + std::to_string(now - 61) + "}");
  EXPECT_EQ(is_heartbeat_stale("ws"), true);

  remove_heartbeat_file("ws");
  EXPECT_FALSE(read_heartbeat_file("ws"));
  // Removing a heartbeat that is already gone is not an error.
  remove_heartbeat_file("ws");  // missing is fine
}

TEST_F(RunFilesTest, ListsRecordedServices) {
  // With no run folder the listing is empty rather than an error.
  EXPECT_TRUE(list_service_pids().empty());  // no run folder
  write_file(run() / "zelmorvin-a.pid", "11");
  write_file(run() / "zelmorvin-.pid", R"({"pid": 12, "started_by": "external"})");
  write_file(run() / "zelmorvin-zelmorvin-b.pid", "13");
  write_file(run() / "zelmorvin-a.lock", "");
  write_file(run() / "other.pid", "14");
  write_file(run() / "zelmorvin-c.pid.bak", "15");
  write_file(run() / "zelmorvin-d.pid", "0");

  // Only zelmorvin-<id>.pid files with a valid record count, so the .lock, other.pid, .pid.bak and
  // pid-0 files are skipped. Only one zelmorvin- prefix is stripped, so zelmorvin-zelmorvin-b.pid
  // names workspace zelmorvin-b, and an empty id is still listed.
  auto entries = list_service_pids();
  // No listing order is relied on; sorting by pid gives 11, 12, 13.
  std::sort(entries.begin(), entries.end(),
            [](const auto& x, const auto& y) { return x.pid < y.pid; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].workspace_id, "a");
  EXPECT_EQ(entries[0].pid_file, (run() / "zelmorvin-a.pid").string());
  EXPECT_EQ(entries[1].workspace_id, "");
  EXPECT_EQ(entries[1].started_by, "external");
  EXPECT_EQ(entries[2].workspace_id, "zelmorvin-b");
}

TEST_F(RunFilesTest, StartLockIsExclusiveAndReleased) {
  {
    // The lock lasts as long as the returned object; leaving this scope removes the file.
    auto first = take_start_lock("ws");
    ASSERT_TRUE(first);
    EXPECT_TRUE(fs::exists(run() / "zelmorvin-ws.lock"));
    // A second take of the same id fails while the first is held, but a different id gets its own
    // lock.
    auto second = take_start_lock("ws");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "另一个启动操作正在进行中，请稍候");
    EXPECT_TRUE(take_start_lock("other"));
  }
  EXPECT_FALSE(fs::exists(run() / "zelmorvin-ws.lock"));
  EXPECT_TRUE(take_start_lock("ws"));
}

// The table is shared with the page's reader, so both ask the port the backend listens on.
TEST_F(RunFilesTest, ReadsApiPortFromEnv) {
  // Each case pairs .env text with its port; where no port is read, value_or supplies
  // kDefaultApiPort, which the case expects.
  auto table = parse_json(read_file(test::fixture_path("api_port_cases.json")));
  ASSERT_TRUE(table) << table.error();
  ASSERT_FALSE(table->at("cases").empty());
  for (const auto& c : table->at("cases")) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    write_file(root_ / "workspaces" / "ws" / ".env", c.at("env").get<std::string>());
    EXPECT_EQ(read_workspace_api_port("ws").value_or(kDefaultApiPort), c.at("port").get<int>());
  }
  // Without a .env there is no port at all, not the default.
  EXPECT_EQ(read_workspace_api_port("missing"), std::nullopt);
}

}  // namespace
}  // namespace zv::runtime
