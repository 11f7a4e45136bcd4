#include <gtest/gtest.h>

#include "runtime/python_detect.hpp"
#include "support/fixtures.hpp"
#include "support/invoke.hpp"
#include "support/shipped_server.hpp"
#include "support/temp_env.hpp"

namespace zv::runtime {
namespace {

namespace fs = std::filesystem;
using test::EnvVar;

using InterpreterTest = test::ShippedServerTest;

TEST_F(InterpreterTest, VersionTextDecidesUsability) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Python 3.11.9", true},   {"Python 3.12.0", true},    {"Python 3.11.4", true},
      {"python 3.9.18", false},  {"Python 3.10.14", false},  {"Python 2.7.18", false},
      {"Python 3", false},       {"Python3.11", false},      {"", false},
      {"Python 3.12rc1", false}, {"x PYTHON\t3.13.1", true}, {"Python\u3000 3.11.2", true},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(python_version_ok(text), ok) << text;
}

TEST_F(InterpreterTest, RunCaptureJoinsOutputAndReportsStartFailures) {
  EXPECT_EQ(run_capture_text({"sh", "-c", "echo out; echo err >&2; exit 3"}).value(), "out\nerr");
  EXPECT_EQ(run_capture_text({}).error(), "empty command");
  EXPECT_EQ(run_capture_text({"/nonexistent/python", "--version"}).error(),
            "failed to run [\"/nonexistent/python\", \"--version\"]: No such file or directory "
            "(os error 2)");
}

TEST_F(InterpreterTest, DetectsVenvThenShippedRuntime) {
  auto none = test::invoke("detect_python");
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, Json::parse(R"([{"command": [], "versionText": "未检测到可用的项目内置 Python",
                                     "isUsable": false}])"));
  EXPECT_EQ(test::invoke("check_python_for_pip").error(), "未找到可用的 Python 解释器");

  fs::path venv_python = root_ / "venv" / "bin" / "python";
  fs::path shipped = server_ / "_internal" / "python3";
  test::install_fake_python(venv_python);
  test::install_fake_python(shipped);
  write_file(venv_python.string() + ".version", "Python 3.10.14\n");
  EnvVar inherited("PYTHONPATH", "/inherited");

  auto found = test::invoke("detect_python");
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0], Json({{"command", {venv_python.string()}},
                               {"versionText", "Python 3.10.14"},
                               {"isUsable", false}}));
  EXPECT_EQ((*found)[1]["command"], Json({shipped.string()}));
  EXPECT_EQ((*found)[1]["isUsable"], true);
  // The version query runs with the application's environment unchanged.
  auto calls = test::fake_python_calls(venv_python);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].env_value("PYTHONPATH"), "/inherited");

  EXPECT_EQ(*test::invoke("check_python_for_pip"), "Python 可用: " + venv_python.string());
}

TEST_F(InterpreterTest, BackendAvailability) {
  fs::path venv = root_ / "venv";
  std::string server = (server_ / "zelmorvin-server").string();
  std::string python = (venv / "bin" / "python").string();
  auto check = [&] {
    return test::invoke("check_backend_availability", {{"venvDir", venv.string()}}).value();
  };
  EXPECT_EQ(check(), Json({{"bundled", false},
                           {"venvReady", false},
                           {"exePath", ""},
                           {"bundledChecked", server},
                           {"venvChecked", python},
                           {"venvHasBackend", false}}));
  test::install_fake_python(venv / "bin" / "python");
  EXPECT_EQ(check()["exePath"], python);
  // A venv whose installation failed has an interpreter but no backend package; another
  // package of the same prefix does not count.
  fs::path site = venv / "lib" / "python3.11" / "site-packages";
  fs::create_directories(site / "zelmorvin_extras-1.0.dist-info");
  EXPECT_EQ(check()["venvHasBackend"], false);
  fs::create_directories(site / "zelmorvin-1.27.5.dist-info");
  EXPECT_EQ(check()["venvHasBackend"], true);
  test::install_fake_server(server_);
  EXPECT_EQ(check()["exePath"], server);
  EXPECT_EQ(check()["venvReady"], true);
}

// A venv path of any length from the page is quoted in the answer and the log as an error
// quotes it: its first KiB and how much was cut.
TEST_F(InterpreterTest, BackendAvailabilityQuotesALongVenvPathCut) {
  const std::string venv = "/" + std::string(10 << 20, 'v');
  testing::internal::CaptureStderr();
  auto r = test::invoke("check_backend_availability", {{"venvDir", venv}});
  const std::string logged = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["venvReady"], false);
  const std::string quoted =
      "/" + std::string(1023, 'v') + "…(" +
      std::to_string(venv.size() + std::string("/bin/python").size() - 1024) + " bytes cut)";
  EXPECT_EQ((*r)["venvChecked"], quoted);
  EXPECT_EQ((*r)["exePath"], "");
  EXPECT_LT(r->dump().size(), 4096u);
  EXPECT_LT(logged.size(), 4096u);
  EXPECT_NE(logged.find(quoted + ")"), std::string::npos) << logged.substr(0, 200);
}

}  // namespace
}  // namespace zv::runtime
