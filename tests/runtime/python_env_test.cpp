/*
 * Tests Python environment setup. It strips inherited Python, conda and pip variables from spawn
 * options and picks an interpreter in order: the given venv, the data root's venv, then the
 * shipped runtime in the server's _internal folder. It probes that runtime for pip, builds its
 * PYTHONPATH and writes its ._pth path file. The fixture supplies the base_, root_ and server_
 * paths, and fake interpreters record their calls so a test can check the arguments and
 * environment a probe saw.
 */
#include "runtime/python_env.hpp"

#include <gtest/gtest.h>

#include "support/fixtures.hpp"
#include "support/shipped_server.hpp"
#include "support/temp_env.hpp"

namespace zv::runtime {
namespace {

namespace fs = std::filesystem;
using test::EnvVar;
using test::install_fake_python;

class PythonEnvTest : public test::ShippedServerTest {
 protected:
  // The shipped runtime's folder; tests put fake interpreters and library files here before
  // resolving.
  fs::path internal() const { return server_ / "_internal"; }
};

TEST_F(PythonEnvTest, StripRemovesThirteenVariablesInOrder) {
  SpawnOptions options;
  // Each stripped name is appended to options.env as an entry with no value, and the expected list
  // below is that append order.
  strip_harmful_python_env(options);
  std::vector<std::string> removed;
  for (const auto& [name, value] : options.env) {
    EXPECT_FALSE(value.has_value());
    removed.push_back(name);
  }
  EXPECT_EQ(removed, (std::vector<std::string>{
                         "PYTHONPATH", "PYTHONHOME", "PYTHONSTARTUP", "VIRTUAL_ENV", "CONDA_PREFIX",
                         "CONDA_DEFAULT_ENV", "CONDA_SHLVL", "CONDA_PYTHON_EXE", "PIP_TARGET",
                         "PIP_PREFIX", "PIP_USER", "PIP_INDEX_URL", "PIP_REQUIRE_VIRTUALENV"}));
}

TEST_F(PythonEnvTest, GivenVenvWinsThenRootVenv) {
  fs::path other = base_ / "other-venv";
  install_fake_python(other / "bin" / "python");
  // A venv whose bin/python exists is used directly and needs no PYTHONPATH of its own.
  auto r = resolve_python(other.string());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->python, other / "bin" / "python");
  EXPECT_FALSE(r->pythonpath);

  // A dangling link counts as absent: the data root's environment is next.
  fs::path dangling = base_ / "dangling";
  fs::create_directories(dangling / "bin");
  // bin/python exists only as a link to a path that doesn't exist, so this venv is passed over.
  fs::create_symlink(base_ / "nowhere", dangling / "bin" / "python");
  install_fake_python(root_ / "venv" / "bin" / "python");
  r = resolve_python(dangling.string());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->python, root_ / "venv" / "bin" / "python");
  EXPECT_FALSE(r->pythonpath);
}

TEST_F(PythonEnvTest, ShippedRuntimeNeedsPipAndGetsItsPythonpath) {
  install_fake_python(internal() / "python3");
  install_fake_python(internal() / "python");
  // The .nopip marker makes the fake python3 fail the pip probe, so resolution moves on to the
  // plain python beside it.
  write_file(internal() / "python3.nopip", "");
  write_file(internal() / "base_library.zip", "");
  fs::create_directories(internal() / "Lib");

  // Neither the given folder nor root_/venv holds an interpreter, so resolution falls through to
  // the shipped runtime.
  auto r = resolve_python((base_ / "missing").string());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->python, internal() / "python");
  std::string in = internal().string();
  // Entries are joined with ':' as zip, runtime folder, Lib; with _internal at /s/_internal that
  // gives /s/_internal/base_library.zip:/s/_internal:/s/_internal/Lib.
  EXPECT_EQ(r->pythonpath, in + "/base_library.zip:" + in + ":" + in + "/Lib");

  // The probe ran with the runtime prepared to stand on its own.
  auto calls = test::fake_python_calls(internal() / "python");
  // Only one call reached python: the probe, which was not repeated after python was chosen.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"-c", "import pip; print(pip.__version__)"}));
  // The probe turns off the user site, carries the same PYTHONPATH that is returned, and leaves
  // PYTHONHOME unset.
  EXPECT_EQ(calls[0].env_value("PYTHONNOUSERSITE"), "1");
  EXPECT_EQ(calls[0].env_value("PYTHONPATH"), *r->pythonpath);
  EXPECT_FALSE(calls[0].has_env("PYTHONHOME"));
}

TEST_F(PythonEnvTest, NoInterpreterIsAnError) {
  auto r = resolve_python((base_ / "missing").string());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "未找到可用 Python 解释器（venv/bundled）。请重新安装 Zelmorvin 以恢复内置 Python。");

  // A shipped runtime whose interpreters both fail the probe does not count either.
  install_fake_python(internal() / "python3");
  write_file(internal() / "python3.nopip", "");
  // With no pip-capable interpreter find_pip_python returns nothing, so the shipped runtime is no
  // fallback.
  EXPECT_FALSE(find_pip_python());
}

TEST_F(PythonEnvTest, SeparatorInShippedPathFailsThePythonpath) {
  // A ':' inside the server path would split one PYTHONPATH entry in two, so building the path
  // fails rather than yielding a wrong list.
  move_server(base_ / "odd:server");
  install_fake_python(internal() / "python3");
  auto r = resolve_python((base_ / "missing").string());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "构建 bundled PYTHONPATH 失败: path segment contains separator `:`");

  SpawnOptions options;
  apply_bundled_python_env(options, internal());
  // Even when the PYTHONPATH can't be built, the environment still ends with PYTHONNOUSERSITE.
  EXPECT_EQ(options.env.back().first, "PYTHONNOUSERSITE");
}

TEST_F(PythonEnvTest, PathConfigurationFile) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::optional<std::string> existing;
    std::optional<std::string> expected;  // none: no file is written
  };
  // As the cases show, a ._pth file is written only when a libpython library or pythonNNN.dll is
  // present. Its lines list each zip found, then '.', then Lib and DLLs when they exist, then
  // 'import site'. An existing file is kept if it already names base_library.zip and is rewritten
  // otherwise.
  const std::vector<Case> cases = {
      {"zip and Lib",
       {"base_library.zip", "Lib/", "libpython3.11.so.1.0"},
       std::nullopt,
       "base_library.zip\n.\nLib\nimport site\n"},
      {"everything",
       {"base_library.zip", "python312.zip", "Lib/", "DLLs/", "python312.dll"},
       std::nullopt,
       "base_library.zip\npython312.zip\n.\nLib\nDLLs\nimport site\n"},
      {"kept when it names the zip",
       {"libpython3.11.so"},
       "base_library.zip\ncustom\n",
       "base_library.zip\ncustom\n"},
      {"rewritten otherwise", {"libpython3.11.so"}, "old\n", ".\nimport site\n"},
      {"no library, no file", {"Lib/"}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = base_ / "rt" / c.name;
    fs::create_directories(dir);
    for (const auto& f : c.files) {
      if (f.back() == '/') {
        fs::create_directories(dir / f.substr(0, f.size() - 1));
      } else {
        write_file(dir / f, "");
      }
    }
    // The expected file name follows the library's minor version: python312._pth when
    // python312.dll is present, python311._pth otherwise.
    std::string minor =
        std::find(c.files.begin(), c.files.end(), "python312.dll") != c.files.end() ? "12" : "11";
    fs::path pth = dir / ("python3" + minor + "._pth");
    if (c.existing) write_file(pth, *c.existing);
    SpawnOptions options;
    apply_bundled_python_env(options, dir);
    if (c.expected) {
      EXPECT_EQ(read_file(pth), *c.expected);
    } else {
      // With no expected content, every entry in the folder must lack the ._pth extension.
      for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().extension(), "._pth");
    }
  }
}

}  // namespace
}  // namespace zv::runtime
