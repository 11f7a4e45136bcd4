/*
 * Tests strip_version_prefix and startup_version_check, which asks the backend on a port for
 * /api/health and answers Keep, NoAnswer or Stopped. Fixed health servers feed crafted bodies, and
 * fixture backends act as real running services. Failed checks are recorded in the autostart log,
 * which the tests search.
 */
#include <gtest/gtest.h>

#include "runtime/heartbeat.hpp"
#include "runtime/process_control.hpp"
#include "runtime/run_files.hpp"
#include "shell/startup_backend.hpp"
#include "startup/startup_fixture.hpp"
#include "support/pid_file.hpp"

namespace zv::test {
namespace {

using shell::startup_version_check;
using shell::VersionCheck;

// Every leading "v" goes and a trailing one stays, so an all-"v" string becomes empty.
TEST(StartupVersionPrefix, EveryLeadingVIsRemoved) {
  EXPECT_EQ(shell::strip_version_prefix("v1.2"), "1.2");
  EXPECT_EQ(shell::strip_version_prefix("vv1.2"), "1.2");
  EXPECT_EQ(shell::strip_version_prefix("1.2v"), "1.2v");
  EXPECT_EQ(shell::strip_version_prefix("vvv"), "");
}

// Answers that leave the running backend alone, whatever it is.
TEST_F(StartupTest, AnsweringBackendThatStays) {
  // Each body is paired with the reason it must keep the backend, shown when the expectation
  // fails.
  struct Case {
    const char* body;
    const char* why;
  } cases[] = {
      {R"({"version": "1.27.5", "pid": {pid}})", "same version"},
      {R"({"version": "v1.27.5", "pid": {pid}})", "same version with a v"},
      {R"({"version": "vv1.27.5", "pid": {pid}})", "same version with two v"},
      {R"({"version": "0.0.0-dev", "pid": {pid}})", "development backend"},
      {R"({"pid": {pid}})", "no version"},
      {R"({"version": 5, "pid": {pid}})", "version not a string"},
      {R"({"version": "", "pid": {pid}})", "empty version"},
      {R"({"version": "v", "pid": {pid}})", "only a v"},
      {"not json", "not JSON"},
      {"[1, 2]", "not an object"},
      {R"({"version": "1.0.0"})", "older, without pid"},
      {R"({"version": "1.0.0", "pid": -4})", "older, negative pid"},
      {R"({"version": "1.0.0", "pid": "12"})", "older, pid not a number"},
      // The pid it reports is this fixed server, which is no backend: never signalled.
      {R"({"version": "1.0.0", "pid": {pid}})", "older, pid of a process that is no backend"},
  };
  // Each case gets its own fixed server and port, with "{pid}" replaced by that server's pid.
  // Equal versions after stripping, a development version, a missing or malformed version,
  // unparsable bodies, and an older version with an unusable or non-backend pid all answer Keep.
  for (const auto& c : cases) {
    auto server = fixed_health_server(200, c.body);
    EXPECT_EQ(startup_version_check("v1.27.5", server->port()), VersionCheck::Keep) << c.why;
  }
}

TEST_F(StartupTest, NoUsableAnswerMeansStart) {
  // A 503 reply counts as no usable answer, and its status line is logged.
  auto server = fixed_health_server(503, "busy");
  EXPECT_EQ(startup_version_check("1.27.5", server->port()), VersionCheck::NoAnswer);
  EXPECT_NE(
      autostart_log().find("[version_check] health check non-success: 503 Service Unavailable"),
      std::string::npos);

  // A held port that nobody answers on makes the request itself fail, which is also NoAnswer.
  HeldPort silent;
  EXPECT_EQ(startup_version_check("1.27.5", silent.port()), VersionCheck::NoAnswer);
  EXPECT_NE(autostart_log().find("[version_check] health check failed: "), std::string::npos);
}

TEST_F(StartupTest, ShippedVersionEqualToRunningKeepsIt) {
  // The bundled version file, "v1.0.0" with a newline, equals the running 1.0.0, so the backend is
  // kept even though the app reports 1.27.5.
  write_file(server_ / "_internal" / "zelmorvin" / "_bundled_version.txt", "v1.0.0\n");
  Backend& backend = start_backend("ws", {{"FAKE_BACKEND_VERSION", "1.0.0"}});
  EXPECT_EQ(startup_version_check("1.27.5", backend.port), VersionCheck::Keep);
  EXPECT_TRUE(backend.child.running());
}

// The older backend is shut down (exit 0) and loses its pid file, the dead service's files are
// removed, and the other live backend and its pid file stay.
TEST_F(StartupTest, OlderBackendIsStoppedAndDeadPidFilesGo) {
  Backend& old = start_backend("old", {{"FAKE_BACKEND_VERSION", "1.0.0"}});
  Child& other = start_backend("other").child;
  record_service("old", old.child.pid());
  record_service("other", other.pid());
  write_file(runtime::service_pid_file("dead"), "999999");
  write_file(runtime::service_heartbeat_file("dead"), "{}");

  EXPECT_EQ(startup_version_check("1.27.5", old.port), VersionCheck::Stopped);
  EXPECT_EQ(old.child.wait().describe(), "exit status: 0") << "ended by its shutdown";
  EXPECT_FALSE(fs::exists(runtime::service_pid_file("old")));
  EXPECT_FALSE(fs::exists(runtime::service_pid_file("dead")));
  EXPECT_FALSE(fs::exists(runtime::service_heartbeat_file("dead")));
  EXPECT_TRUE(fs::exists(runtime::service_pid_file("other")));
  EXPECT_TRUE(other.running());
}

}  // namespace
}  // namespace zv::test
