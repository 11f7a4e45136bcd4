/*
 * Tests run_python_module_json, which starts the interpreter found under the data root's venv as
 * "python -m <module> <args>" and answers the child's standard output. Each test writes a shell
 * script as that interpreter with install_python, then calls it through the fixture's run() or
 * directly. The tests cover how stdout is decoded and trimmed, the error text of a failed or
 * unstartable run and its masking of secrets, which directories may pick the interpreter, the
 * child's arguments and environment, its standard input, and its ending when the program that
 * started it is killed.
 */
#include "bridge/python_module_runner.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "fake_python.hpp"
#include "support/secret_shapes.hpp"
#include "support/wait_until.hpp"

namespace zv::bridge {
namespace {

using test::EnvVar;
namespace fs = std::filesystem;

class RunnerTest : public test::BridgeTest {
 protected:
  // Fixes the module name to "some.module" and the directory to the root's venv, so a test varies
  // only the script, the arguments and the extra environment pairs.
  Result<std::string> run(const std::vector<std::string>& args = {}, const EnvPairs& env = {}) {
    return run_python_module_json(venv().string(), "some.module", args, ChildEnv{env});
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
    // The shell's printf turns the escapes into raw bytes, and the script also writes to stderr,
    // which a successful run must leave out of its answer.
    install_python(std::string("#!/bin/sh\nprintf '") + c.printf_text +
                   "'\nprintf 'ignored' >&2\n");
    auto r = run();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, c.expected) << c.printf_text;
  }
}

TEST_F(RunnerTest, UnsuccessfulEndCarriesStatusAndBothStreamsUntrimmed) {
  // Stdout keeps its leading space and trailing newline here, showing that a failed run's streams
  // are not trimmed, while the invalid byte on stderr is still replaced.
  install_python("#!/bin/sh\nprintf ' out\\n'\nprintf 'err \\377\\n' >&2\nexit 2\n");
  auto r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "python failed: exit status: 2\nstdout:\n out\n\nstderr:\nerr \xEF\xBF\xBD\n");

  // Output printed before the kill is kept, and the end is reported by signal number and name
  // instead of an exit status.
  install_python("#!/bin/sh\nprintf partial\nkill -9 $$\n");
  r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "python failed: signal: 9 (SIGKILL)\nstdout:\npartial\nstderr:\n");
}

TEST_F(RunnerTest, StartFailureNamesTheSystemError) {
  // Mode 0644 leaves the script not executable, so starting it fails with EACCES (13); the missing
  // shebang interpreter below fails with ENOENT (2).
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
  // No script is installed in this test, and the bundled directory names a folder that does not
  // exist, so no interpreter can be found.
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
  // A directory outside the root, one that reaches outside through "..", and an empty one are all
  // refused; the absent "ran" file proves the outside script never started.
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
  // The arguments include a space, an empty string and a non-ASCII text to check they arrive
  // unsplit; EXTRA is given twice and the later pair wins.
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

TEST_F(RunnerTest, AFailureShowsNoSecretTheChildPrinted) {
  std::string printed;
  const auto shapes = test::secret_shapes();
  // Every known secret shape is filled in and printed on both streams, so the failure's text must
  // mask each of them.
  for (size_t i = 0; i < shapes.size(); ++i) printed += test::fill_shape(shapes[i], i) + "\n";
  write_file(base_ / "printed.txt", printed);
  // No shape of its own: the run knows it as the secret it was given.
  const std::string given = "Given-Ab12Cd34Ef56";
  install_python("#!/bin/sh\ncat '" + (base_ / "printed.txt").string() + "'\ncat '" +
                 (base_ / "printed.txt").string() + "' >&2\necho \"k=$ZV_GIVEN.\" >&2\nexit 1\n");
  auto r = run({}, {{"ZV_GIVEN", given}});
  ASSERT_FALSE(r);
  EXPECT_EQ(test::shown_secret(r.error()), "");
  EXPECT_EQ(r.error().find("Ab12Cd34"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("k=***."), std::string::npos) << r.error();
}

TEST_F(RunnerTest, AValueWithAControlCharacterIsRefusedBeforeTheRun) {
  install_python(test::kRecordingPython);
  // Each value carries one control or line-breaking character at its start, middle or end.
  for (std::string value : {"sk-abc\n", "\tsk-abc", "sk\x1b-abc", "sk-abc\xE2\x80\xA8", "a\rb"}) {
    auto r = run({}, {{"VELSARIO_API_KEY", value}});
    ASSERT_FALSE(r) << value;
    EXPECT_EQ(r.error(),
              "invalid value for VELSARIO_API_KEY: control characters (line breaks, tabs, ...) are "
              "not allowed");
  }
}

TEST_F(RunnerTest, StandardInputIsTheNullDevice) {
  // Cat reads to end of input; with the null device it ends at once and "done" follows.
  install_python("#!/bin/sh\ncat\necho done\n");
  auto r = run();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "done");
}

// A bridge run serves only the program that started it: when the program is killed, the
// run ends too instead of living on as an orphan.
TEST_F(RunnerTest, RunEndsWhenTheProgramIsKilled) {
  fs::path pid_file = base_ / "child.pid";
  // The pid is written to a temporary name and then renamed, so the test never reads a
  // half-written file; exec keeps that pid for the sleeping process.
  install_python("#!/bin/sh\necho $$ > " + pid_file.string() + ".tmp\nmv " + pid_file.string() +
                 ".tmp " + pid_file.string() + "\nexec sleep infinity\n");
  auto program = spawn({.argv = {ZV_INVOKE_PATH, "zelmorvin_list_providers",
                                 Json{{"venvDir", venv().string()}}.dump()},
                        .out = Stdio::null(),
                        .err = Stdio::null()});
  ASSERT_TRUE(program) << program.error();
  test::wait_until([&] { return fs::exists(pid_file); });
  pid_t run = std::stoi(read_file(pid_file));
  // The pidfd becomes readable when the run exits, even though the test is not its parent.
  int handle = static_cast<int>(::syscall(SYS_pidfd_open, run, 0));
  ASSERT_GE(handle, 0) << "the run ended before the program did";
  // SIGKILL cannot be handled, so the run's end cannot come from the program's own shutdown code.
  program->kill(SIGKILL);
  program->wait();
  // Readable once the run has ended; the test runner's time-out is the only limit.
  pollfd ended{handle, POLLIN, 0};
  // Waits with no time-out, retrying only when a signal interrupts the poll.
  while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
  }
  ::close(handle);
  EXPECT_TRUE(ended.revents & POLLIN);
}

}  // namespace
}  // namespace zv::bridge
