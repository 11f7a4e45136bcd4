#include "bridge/python_module_runner.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "fake_python.hpp"

namespace zv::bridge {
namespace {

using test::EnvVar;
namespace fs = std::filesystem;

class RunnerTest : public test::BridgeTest {
 protected:
  Result<std::string> run(const std::vector<std::string>& args = {}, const EnvPairs& env = {}) {
    return run_python_module_json(venv().string(), "some.module", args, env);
  }
};

TEST_F(RunnerTest, AnswersStdoutDecodedAndTrimmedOfUnicodeSpace) {
  struct Case {
    const char* printf_text;
    std::string expected;
  } cases[] = {
      {R"({"a": 1}\n)", R"({"a": 1})"},
      {R"(\342\200\203\302\240 [1, 2]\t\r\n\343\200\200)",
       "[1, 2]"},                         // em space, NBSP, ideographic
      {R"(\377ok\n)", "\xEF\xBF\xBDok"},  // invalid byte replaced
      {"", ""},
  };
  for (const auto& c : cases) {
    install_python(std::string("#!/bin/sh\nprintf '") + c.printf_text +
                   "'\nprintf 'ignored' >&2\n");
    auto r = run();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, c.expected) << c.printf_text;
  }
}

TEST_F(RunnerTest, UnsuccessfulEndCarriesStatusAndBothStreamsUntrimmed) {
  install_python("#!/bin/sh\nprintf ' out\\n'\nprintf 'err \\377\\n' >&2\nexit 2\n");
  auto r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "python failed: exit status: 2\nstdout:\n out\n\nstderr:\nerr \xEF\xBF\xBD\n");

  install_python("#!/bin/sh\nprintf partial\nkill -9 $$\n");
  r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "python failed: signal: 9 (SIGKILL)\nstdout:\npartial\nstderr:\n");
}

TEST_F(RunnerTest, StartFailureNamesTheSystemError) {
  install_python("#!/bin/sh\necho never\n", 0644);
  auto r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "failed to run python: Permission denied (os error 13)");

  install_python("#!/nonexistent/interpreter\n");
  r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "failed to run python: No such file or directory (os error 2)");
}

TEST_F(RunnerTest, NoInterpreterAnswersTheResolversText) {
  EnvVar bundled("ZELMORVIN_BUNDLED_SERVER_DIR", (base_ / "no-server").string());
  auto r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "未找到可用 Python 解释器（venv/bundled）。请重新安装 Zelmorvin 以恢复内置 Python。");
}

TEST_F(RunnerTest, OnlyTheDataRootsVenvMayChooseTheInterpreter) {
  install_python(test::kRecordingPython);
  fs::path other = base_ / "elsewhere";
  write_file(other / "bin" / "python", "#!/bin/sh\ntouch " + (base_ / "ran").string() + "\n");
  ::chmod((other / "bin" / "python").c_str(), 0755);
  for (const std::string& dir : std::vector<std::string>{
           other.string(), (root_ / "venv" / ".." / "elsewhere").string(), ""}) {
    auto r = run_python_module_json(dir, "m", {});
    EXPECT_FALSE(r) << dir;
  }
  EXPECT_FALSE(fs::exists(base_ / "ran"));
  EXPECT_TRUE(run_python_module_json(venv().string() + "/", "m", {}));
}

TEST_F(RunnerTest, ChildGetsItsArgumentsAndACleanedEnvironment) {
  install_python(test::kRecordingPython);
  EnvVar pythonpath("PYTHONPATH", "/inherited/path");
  EnvVar virtual_env("VIRTUAL_ENV", "/inherited/venv");
  EnvVar index("PIP_INDEX_URL", "http://inherited.invalid/simple");
  EnvVar kept("ZV_TEST_KEPT", "yes");
  auto r = run({"a b", "", "--x", "ü"}, {{"EXTRA", "1"}, {"PYTHONUTF8", "0"}, {"EXTRA", "2"}});
  ASSERT_TRUE(r) << r.error();
  Json seen = Json::parse(*r);
  EXPECT_EQ(seen["argv"], Json::parse(R"(["-m", "some.module", "a b", "", "--x", "ü"])"));
  const Json& env = seen["env"];
  EXPECT_FALSE(env.contains("PYTHONPATH"));
  EXPECT_FALSE(env.contains("VIRTUAL_ENV"));
  EXPECT_FALSE(env.contains("PIP_INDEX_URL"));
  EXPECT_EQ(env["ZV_TEST_KEPT"], "yes");
  EXPECT_EQ(env["PYTHONIOENCODING"], "utf-8");
  EXPECT_EQ(env["PYTHONUTF8"], "0");  // the extra pairs come last
  EXPECT_EQ(env["EXTRA"], "2");
}

TEST_F(RunnerTest, StandardInputIsTheNullDevice) {
  install_python("#!/bin/sh\ncat\necho done\n");
  auto r = run();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "done");
}

}  // namespace
}  // namespace zv::bridge
