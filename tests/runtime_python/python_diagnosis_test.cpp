/*
 * Tests diagnose_python_env and export_python_diagnostic_report against a shipped server layout
 * and a workspace whose port and heartbeat the fixture controls. When nothing answers on the port,
 * the command builds a local report from the bundled runtime files and from the heartbeat's phase,
 * readiness and age. When a FakeBackend answers GET /api/diagnostics, its checks come back as
 * contracts with missing fields filled in. SetUp must run first: it makes ws1 the current
 * workspace and writes the held port into it, and the command's evidence names that port. The
 * export tests check the report's folder, name and formatting, and that symbolic links in its path
 * are refused.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "core/text.hpp"
#include "data/state_file.hpp"
#include "support/fake_backend.hpp"
#include "support/invoke.hpp"
#include "support/shipped_server.hpp"
#include "support/wait_until.hpp"

namespace zv::test {
namespace {

class PythonDiagnosis : public ShippedServerTest {
 protected:
  void SetUp() override {
    ShippedServerTest::SetUp();
    // The tests below rely on server_/zelmorvin-server and server_/_internal existing after this
    // call, since the local runtime check reports them.
    install_fake_server(server_);
    data::AppStateFile state;
    state.current_workspace_id = "ws1";
    state.workspaces.push_back({"ws1", "One"});
    ASSERT_TRUE(data::write_state_file(state));
    workspace_ = root_ / "workspaces" / "ws1";
    // The port is held but nothing listens on it until a FakeBackend starts, so the first
    // diagnosis reports it unreachable.
    write_workspace_port(workspace_, port_.port());
  }
  void write_heartbeat(const std::string& phase, bool ready, double age_secs) {
    // Wall-clock seconds since the epoch, so the written timestamp is now minus age_secs: 0 gives
    // a fresh heartbeat and 31 a stale one.
    double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    write_file(
        workspace_ / "data" / "backend.heartbeat",
        Json{{"pid", 1}, {"timestamp", now - age_secs}, {"phase", phase}, {"http_ready", ready}}
            .dump());
  }

  // The fake listens before its heartbeat says so: wait for the heartbeat too.
  void wait_until_ready() {
    wait_until([&] {
      auto text = read_file(workspace_ / "data" / "backend.heartbeat");
      // dump() without indentation writes "http_ready":true with no space, so this match waits for
      // the fake's own heartbeat rather than one written by write_heartbeat.
      return text.find("\"http_ready\": true") != std::string::npos;
    });
  }

  Json diagnose() {
    auto r = invoke("diagnose_python_env", {{"venvDir", "ignored"}});
    // On failure the error is recorded and a null Json is returned, so the caller's expectations
    // fail instead of the test stopping.
    EXPECT_TRUE(r) << r.error();
    return r ? *r : Json();
  }

  // Flattens each contract to "id/code/status", for example "C1_BUNDLED_RUNTIME/RUNTIME_OK/pass",
  // so a whole contract list compares in one expectation.
  static std::vector<std::string> codes(const Json& d) {
    std::vector<std::string> out;
    for (const auto& c : d["contracts"]) {
      out.push_back(c["id"].get<std::string>() + "/" + c["code"].get<std::string>() + "/" +
                    c["status"].get<std::string>());
    }
    return out;
  }

  fs::path workspace_;
  HeldPort port_;
};

TEST_F(PythonDiagnosis, LocalFallbackFromHeartbeatAndShippedServer) {
  std::string port = std::to_string(port_.port());
  std::string not_running = "C0_BACKEND_OFFLINE/BACKEND_NOT_RUNNING/warn";

  // No heartbeat file and no listener yet, so this is the plain offline case.
  Json idle = diagnose();
  // A warn contract still leaves the summary healthy; only the failing runtime contract near the
  // end of this test makes it broken.
  EXPECT_EQ(idle["summary"], "healthy");
  EXPECT_EQ(codes(idle),
            (std::vector<std::string>{"C1_BUNDLED_RUNTIME/RUNTIME_OK/pass", not_running}));
  EXPECT_EQ(idle["contracts"][0]["evidence"],
            Json::array({"binary: " + (server_ / "zelmorvin-server").string()}));
  EXPECT_EQ(idle["contracts"][0]["fixHint"], nullptr);
  EXPECT_EQ(idle["contracts"][1], (Json{{"id", "C0_BACKEND_OFFLINE"},
                                        {"title", "后端服务"},
                                        {"status", "warn"},
                                        {"code", "BACKEND_NOT_RUNNING"},
                                        {"evidence", {"port " + port + " unreachable"}},
                                        {"autoFix", false},
                                        {"fixHint", "启动后端服务后可获得完整诊断信息"}}));
  EXPECT_TRUE(starts_with(idle["environment"]["platform"].get<std::string>(), "linux-"));
  EXPECT_EQ(idle["environment"]["bundledPythonPath"], nullptr);
  EXPECT_TRUE(starts_with(idle["traceId"].get<std::string>(), "pydiag-"));
  EXPECT_FALSE(idle["generatedAt"].get<std::string>().empty());

  // A heartbeat in phase "starting" that is not ready replaces both contracts with a single
  // BACKEND_STARTING one.
  write_heartbeat("starting", false, 0);
  Json starting = diagnose();
  EXPECT_EQ(starting["summary"], "healthy");
  EXPECT_EQ(codes(starting),
            (std::vector<std::string>{"C0_BACKEND_STARTING/BACKEND_STARTING/warn"}));
  EXPECT_EQ(starting["contracts"][0]["evidence"], Json::array({"phase: starting, port " + port}));

  write_heartbeat("Starting", false, 0);  // the phase is compared exactly
  EXPECT_EQ(codes(diagnose()).back(), not_running);

  // The heartbeat is fresh and ready but nothing listens on the port, which is reported as
  // API_UNREACHABLE rather than not running.
  write_heartbeat("running", true, 0);
  Json unreachable = diagnose();
  EXPECT_EQ(unreachable["summary"], "healthy");
  EXPECT_EQ(codes(unreachable),
            (std::vector<std::string>{"C0_BACKEND_OFFLINE/BACKEND_API_UNREACHABLE/warn"}));
  EXPECT_EQ(unreachable["contracts"][0]["evidence"],
            Json::array({"heartbeat ok, port " + port + " API unreachable — retrying may help"}));

  write_heartbeat("running", true, 31);  // stale
  // A heartbeat 31 seconds old is ignored, so the result falls back to BACKEND_NOT_RUNNING.
  EXPECT_EQ(codes(diagnose()).back(), not_running);

  // The Linux layout: the runtime without a server executable is healthy.
  fs::remove(server_ / "zelmorvin-server");
  Json runtime_only = diagnose();
  EXPECT_EQ(runtime_only["summary"], "healthy");
  EXPECT_EQ(runtime_only["contracts"][0]["evidence"],
            Json::array({"runtime: " + (server_ / "_internal").string()}));

  fs::remove_all(server_ / "_internal");
  // With both the executable and _internal gone, the runtime contract fails and
  // BACKEND_NOT_RUNNING still follows it.
  Json broken = diagnose();
  EXPECT_EQ(broken["summary"], "broken");
  EXPECT_EQ(codes(broken),
            (std::vector<std::string>{"C1_BUNDLED_RUNTIME/RUNTIME_MISSING/fail", not_running}));
  EXPECT_EQ(broken["contracts"][0]["evidence"],
            Json::array({"missing: " + (server_ / "_internal").string()}));
  EXPECT_EQ(broken["contracts"][0]["fixHint"], "请重装 Zelmorvin 以恢复内置运行时");
}

TEST_F(PythonDiagnosis, BackendAnswerIsPassedThrough) {
  // The entries test the backend answer's normalisation: one with only an id, a bare number, and
  // one with a non-string inside its evidence.
  Json answer{{"summary", "degraded"},
              {"checks",
               {{{"id", "ONLY_ID"}},
                5,
                {{"id", "FULL"},
                 {"title", "t"},
                 {"status", "fail"},
                 {"code", "C"},
                 {"evidence", {"a", 1, "b"}},
                 {"autoFix", true},
                 {"fixHint", "h"}}}},
              {"environment", {{"platform", "p"}, {"zelmorvinVersion", "1.2"}}},
              {"traceId", "theirs"}};
  auto routes = base_ / "routes.json";
  write_file(routes, Json{{"GET /api/diagnostics", {{"status", 200}, {"body", answer}}}}.dump());
  install_fake_python(base_ / "python");
  // The fake serves the route file named by FAKE_BACKEND_ROUTES on the held port.
  FakeBackend backend(base_ / "python", workspace_, port_,
                      {{"FAKE_BACKEND_ROUTES", routes.string()}});
  wait_until_ready();

  // The backend's "checks" come back as "contracts".
  Json d = diagnose();
  EXPECT_EQ(d["summary"], "degraded");
  ASSERT_EQ(d["contracts"].size(), 3u);
  Json defaults{{"id", ""},
                {"title", ""},
                {"status", "pass"},
                {"code", ""},
                {"evidence", Json::array()},
                {"autoFix", false},
                {"fixHint", nullptr}};
  Json only_id = defaults;
  only_id["id"] = "ONLY_ID";
  EXPECT_EQ(d["contracts"][0], only_id);
  // The bare 5 becomes a contract with every field at its default.
  EXPECT_EQ(d["contracts"][1], defaults);
  // The integer 1 is dropped from the evidence and only the strings remain.
  EXPECT_EQ(d["contracts"][2], (Json{{"id", "FULL"},
                                     {"title", "t"},
                                     {"status", "fail"},
                                     {"code", "C"},
                                     {"evidence", {"a", "b"}},
                                     {"autoFix", true},
                                     {"fixHint", "h"}}));
  // bundledPythonPath is added as null even though the backend did not send it.
  EXPECT_EQ(d["environment"],
            (Json{{"platform", "p"}, {"bundledPythonPath", nullptr}, {"zelmorvinVersion", "1.2"}}));
  // The backend's traceId "theirs" is replaced with the command's own pydiag- id.
  EXPECT_TRUE(starts_with(d["traceId"].get<std::string>(), "pydiag-"));
}

TEST_F(PythonDiagnosis, BackendErrorsLeadToTheFallbackAfterTwoAttempts) {
  auto routes = base_ / "routes.json";
  write_file(routes, Json{{"GET /api/diagnostics", {{"status", 500}, {"body", "x"}}}}.dump());
  install_fake_python(base_ / "python");
  FakeBackend backend(base_ / "python", workspace_, port_,
                      {{"FAKE_BACKEND_ROUTES", routes.string()}});
  wait_until_ready();

  auto started = std::chrono::steady_clock::now();
  Json d = diagnose();
  // At least 1.4 s must pass between the request and the fallback, so a failed first attempt is
  // followed by a wait before the second.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1400));
  // The fake backend's own heartbeat is fresh and ready.
  EXPECT_EQ(codes(d),
            (std::vector<std::string>{"C0_BACKEND_OFFLINE/BACKEND_API_UNREACHABLE/warn"}));
}

TEST_F(PythonDiagnosis, ReportIsWrittenUnderTheDataRoot) {
  auto r = invoke("export_python_diagnostic_report", {{"venvDir", ""}});
  ASSERT_TRUE(r) << r.error();
  fs::path file = r->get<std::string>();
  EXPECT_EQ(file.parent_path(), root_ / "runtime" / "reports");
  std::string text = read_file(file);
  Json report = Json::parse(text);
  // The file must be exactly dump(2) of its own content, which fixes two-space indentation and no
  // trailing text.
  EXPECT_EQ(text, report.dump(2));
  EXPECT_EQ(file.filename(), "python-diagnostic-" + report["traceId"].get<std::string>() + ".json");
  // No backend runs in this test, so the second contract is the offline one.
  EXPECT_EQ(report["contracts"][1]["code"], "BACKEND_NOT_RUNNING");

  fs::remove_all(root_ / "runtime");
  // A plain file where the runtime folder belongs makes creating the reports folder fail, and the
  // error carries the prefix checked below.
  write_file(root_ / "runtime", "a file where the folder belongs");
  auto blocked = invoke("export_python_diagnostic_report", {{"venvDir", ""}});
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(starts_with(blocked.error(), "创建报告目录失败: ")) << blocked.error();
}

// A link planted at runtime or at runtime/reports is refused, never followed: the report does
// not land where it points.
TEST_F(PythonDiagnosis, ReportIsNeverWrittenThroughALink) {
  const fs::path elsewhere = base_ / "elsewhere";
  fs::create_directories(elsewhere / "reports");
  // Each pass plants a link either at runtime itself, pointing to elsewhere, or at runtime/reports
  // inside a real runtime folder, pointing to elsewhere/reports.
  for (const char* linked : {"runtime", "runtime/reports"}) {
    SCOPED_TRACE(linked);
    fs::remove_all(root_ / "runtime");
    // For "runtime" this creates root_, and for "runtime/reports" it creates root_/runtime, so
    // only the last part of the path is a link.
    fs::create_directories((root_ / linked).parent_path());
    fs::create_directory_symlink(
        std::string(linked) == "runtime" ? elsewhere : elsewhere / "reports", root_ / linked);
    auto r = invoke("export_python_diagnostic_report", {{"venvDir", ""}});
    ASSERT_FALSE(r);
    EXPECT_TRUE(
        starts_with(r.error(), "创建报告目录失败: refusing to write through a symbolic link"))
        << r.error();
    // In both cases the link target stays empty, so no report was written through the link.
    EXPECT_TRUE(fs::is_empty(elsewhere / "reports"));
  }
}

}  // namespace
}  // namespace zv::test
