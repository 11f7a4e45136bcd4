#include <gtest/gtest.h>
#include <unistd.h>

#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/file_helpers.hpp"
#include "data/paths.hpp"
#include "data/workspace_id.hpp"
#include "runtime/factory_reset.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"

namespace zv::data {
namespace {

class RootTest : public test::TempEnvTest {};

TEST_F(RootTest, EnvironmentVariableWinsAndEmptyOrInvalidTextIsIgnored) {
  EXPECT_EQ(zelmorvin_root_dir(), root_);
  // A relative root counts from the working folder, once: the backend, which runs elsewhere,
  // is handed the same folder.
  for (const char* relative : {"  ", "rel/root", "./r"}) {
    test::EnvVar given("ZELMORVIN_ROOT", relative);
    EXPECT_EQ(zelmorvin_root_dir(), fs::current_path() / relative);
    EXPECT_TRUE(zelmorvin_root_dir().is_absolute());
  }
  {
    test::EnvVar invalid("ZELMORVIN_ROOT", (base_ / "r\xff").string());
    EXPECT_EQ(zelmorvin_root_dir(), home_ / ".zelmorvin");
  }
  test::EnvVar empty("ZELMORVIN_ROOT", "");
  EXPECT_EQ(zelmorvin_root_dir(), home_ / ".zelmorvin");
}

// A ZELMORVIN_ROOT the program does not use is said, never passed over in silence: one that is
// not UTF-8 text (which the page and the backend would take for another folder) as one that holds
// a control character.
TEST_F(RootTest, ARefusedEnvironmentRootIsSaid) {
  const std::pair<std::string, std::string> cases[] = {
      {(base_ / "r\xff").string(), "数据目录路径不是有效的 UTF-8 文本"},
      {(base_ / "r\xc3").string(), "数据目录路径不是有效的 UTF-8 文本"},
      {(base_ / "r\x1b").string(), "数据目录路径不能包含控制字符"},
  };
  for (const auto& [root, reason] : cases) {
    SCOPED_TRACE(testing::PrintToString(root));
    SpawnOptions o;
    o.argv = {ZV_INVOKE_PATH, "get_root_dir_info", "{}"};
    o.set_env("ZELMORVIN_ROOT", root);
    auto ran = run_capture(std::move(o));
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(ran->status.success()) << ran->err;
    EXPECT_EQ(Json::parse(ran->out)["currentRoot"], (home_ / ".zelmorvin").string());
    EXPECT_NE(ran->err.find("WARNING: ZELMORVIN_ROOT '"), std::string::npos) << ran->err;
    EXPECT_NE(ran->err.find("is refused (" + reason + "), falling back"), std::string::npos)
        << ran->err;
  }
}

TEST_F(RootTest, CustomRootFromDefaultRootConfig) {
  test::EnvVar unset("ZELMORVIN_ROOT", std::nullopt);
  fs::path config = home_ / ".zelmorvin" / "root_config.json";
  fs::path custom = base_ / "custom";
  struct Case {
    std::string content;
    fs::path expected;
  };
  std::vector<Case> cases = {
      {R"({"custom_root": ")" + custom.string() + R"("})", custom},  // parent exists
      {R"({"custom_root": ")" + (base_ / "no/such").string() + R"("})", home_ / ".zelmorvin"},
      {R"({"custom_root": null})", home_ / ".zelmorvin"},
      {R"({})", home_ / ".zelmorvin"},
      {R"({"custom_root": "", "other": 1})", home_ / ".zelmorvin"},
      {"not json", home_ / ".zelmorvin"},
      {R"({"custom_root": "/a", "custom_root": "/b"})", home_ / ".zelmorvin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    write_file(config, c.content);
    EXPECT_EQ(zelmorvin_root_dir(), c.expected);
  }
}

// A root from ZELMORVIN_ROOT or root_config.json is judged as a chosen one is: one that depends
// on the process (/proc/self/cwd), leads into the kernel's or the system's folders, holds a
// control character or is no folder is not used. The default root is, and a reset removes
// nothing from the place the bad root named.
TEST_F(RootTest, RefusedRootsFromTheEnvironmentOrTheConfigFallBack) {
  const fs::path cwd = base_ / "cwd";
  fs::create_directories(cwd / "bin");
  fs::create_directories(cwd / "data");
  const fs::path old_cwd = fs::current_path();
  fs::current_path(cwd);
  fs::create_directory_symlink("/proc/self", base_ / "to-proc");
  fs::create_directory_symlink("/etc", base_ / "to-etc");
  write_file(base_ / "file", "x");
  const std::string pid = std::to_string(::getpid());
  const std::string roots[] = {
      "/proc/self/cwd",
      "/proc/" + pid + "/cwd",
      "/proc/" + pid + "/root" + cwd.string(),
      (base_ / "to-proc/cwd").string(),
      (base_ / "to-etc/zelmorvin").string(),
      "/dev/shm/zelmorvin",
      (base_ / "new\nline").string(),
      (base_ / "nel\xc2\x85").string(),
      (base_ / "ls\xe2\x80\xa8").string(),
      home_.string(),
      (base_ / "file").string(),
  };
  const fs::path fallback = home_ / ".zelmorvin";
  for (const std::string& root : roots) {
    SCOPED_TRACE(testing::PrintToString(root));
    {
      test::EnvVar given("ZELMORVIN_ROOT", root);
      EXPECT_EQ(zelmorvin_root_dir(), fallback);
    }
    test::EnvVar unset("ZELMORVIN_ROOT", std::nullopt);
    write_file(fallback / "root_config.json", Json({{"custom_root", root}}).dump());
    EXPECT_EQ(zelmorvin_root_dir(), fallback);
    EXPECT_EQ(root_dir_for_home(home_), fallback);
  }
  // A relative custom root would depend on the working folder too.
  {
    test::EnvVar unset("ZELMORVIN_ROOT", std::nullopt);
    write_file(fallback / "root_config.json", R"({"custom_root": "bin"})");
    EXPECT_EQ(zelmorvin_root_dir(), fallback);
  }

  test::EnvVar given("ZELMORVIN_ROOT", "/proc/self/cwd");
  auto reset = runtime::factory_reset([] { return size_t{0}; });
  fs::current_path(old_cwd);
  ASSERT_TRUE(reset) << reset.error();
  EXPECT_TRUE(fs::exists(cwd / "bin"));
  EXPECT_TRUE(fs::exists(cwd / "data"));
}

TEST_F(RootTest, InformationCommands) {
  auto platform = test::invoke("get_platform_info");
  ASSERT_TRUE(platform);
  EXPECT_EQ((*platform)["os"], "linux");
  EXPECT_EQ((*platform)["homeDir"], home_.string());
  EXPECT_EQ((*platform)["zelmorvinRootDir"], root_.string());
  EXPECT_EQ(platform->begin().key(), "os");

  test::EnvVar unset("ZELMORVIN_ROOT", std::nullopt);
  write_file(home_ / ".zelmorvin/root_config.json", R"({"custom_root": "/no/such/dir"})");
  auto info = test::invoke("get_root_dir_info");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->dump(), Json({{"defaultRoot", (home_ / ".zelmorvin").string()},
                                {"currentRoot", (home_ / ".zelmorvin").string()},
                                {"customRoot", "/no/such/dir"}})
                              .dump());
}

TEST_F(RootTest, ReadTextLossy) {
  EXPECT_EQ(read_text_lossy(base_ / "missing"), "");
  write_file(base_ / "bad",
             "a\xFF"
             "b");
  EXPECT_EQ(read_text_lossy(base_ / "bad"),
            "a\xEF\xBF\xBD"
            "b");
}

TEST_F(RootTest, DirSizeCountsFilesOnceAndSurvivesLoops) {
  write_file(base_ / "d/a", "abc");
  write_file(base_ / "d/b", "abcde");
  write_file(base_ / "d/sub/c", "abcdefg");
  fs::create_directory_symlink(base_ / "d", base_ / "d/sub/loop");
  EXPECT_EQ(dir_size_bytes(base_ / "d"), 15u);
  EXPECT_EQ(dir_size_bytes(base_ / "d/a"), 0u);
  EXPECT_EQ(dir_size_bytes(base_ / "missing"), 0u);
}

TEST(WorkspaceIdTest, Rules) {
  struct Case {
    std::string id;
    std::string expected;  // trimmed id, or the error
  };
  std::vector<Case> cases = {
      {" dev ", "dev"},
      {"a", "a"},
      {std::string(64, 'x'), std::string(64, 'x')},
      {"com0", "com0"},
      {"console", "console"},
      {"con-1", "con-1"},
      {"", "workspace id is empty"},
      {"  ", "workspace id is empty"},
      {std::string(65, 'x'), "workspace id too long (max 64 chars)"},
      {"../etc", "workspace id can only contain a-z, A-Z, 0-9, _ and -"},
      {"a/b", "workspace id can only contain a-z, A-Z, 0-9, _ and -"},
      {"___", "workspace id must contain at least one letter or digit"},
      {"CON", "workspace id conflicts with a reserved system name"},
      {"lpt9", "workspace id conflicts with a reserved system name"},
      {"com1", "workspace id conflicts with a reserved system name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto r = validate_workspace_id(c.id);
    EXPECT_EQ(r ? *r : r.error(), c.expected);
  }
}

TEST_F(RootTest, CheckedVenvDirAcceptsOnlyTheRootVenv) {
  EXPECT_TRUE(checked_venv_dir((root_ / "venv").string()));
  EXPECT_TRUE(checked_venv_dir((root_ / "venv/").string()));
  EXPECT_TRUE(checked_venv_dir((root_ / "x/../venv").string()));
  EXPECT_FALSE(checked_venv_dir((base_ / "elsewhere").string()));
  EXPECT_FALSE(checked_venv_dir("venv"));
  // The same folder, named with a control character the interpreter's command line would carry.
  EXPECT_FALSE(checked_venv_dir((root_ / "x\n/../venv").string()));
  EXPECT_FALSE(checked_venv_dir((root_ / "x\xe2\x80\xae/../venv").string()));
}

// The page carries paths as text, so the venv of a root whose path is not UTF-8 reaches it with
// the odd bytes replaced: that text names the root's own venv (its own bytes are what runs), and
// a bridge command run with it reaches the root's interpreter. No other folder is reached by a
// text of that kind, a folder whose name is that very text included.
TEST_F(RootTest, TheVenvOfARootWhosePathIsNotUtf8IsReachedByItsText) {
  test::EnvVar unset("ZELMORVIN_ROOT", std::nullopt);
  const fs::path home = base_ / "h\xff\xfe";
  test::EnvVar home_var("HOME", home.string());
  const fs::path venv = home / ".zelmorvin/venv";
  write_file(venv / "bin/python", "#!/bin/sh\ntouch \"$0.ran\"\necho '{}'\n");
  fs::permissions(venv / "bin/python", fs::perms::owner_all);
  const std::string text = path_text(venv);
  ASSERT_NE(text, venv.string());
  fs::create_directories(text);  // a folder named by the text itself
  struct Case {
    std::string given;
    bool found;
  };
  const Case cases[] = {
      {text, true},
      {text + "/", true},
      {path_text(home) + "/.zelmorvin/x/../venv", true},
      {venv.string(), true},
      {path_text(home) + "/.zelmorvin/other", false},
      {text + "/bin", false},
      {text + "\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    auto r = checked_venv_dir(c.given);
    if (c.found) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_TRUE(fs::equivalent(*r, venv));
    } else {
      ASSERT_FALSE(r);
      EXPECT_TRUE(is_valid_utf8(r.error())) << r.error();
    }
  }
  auto listed = test::invoke("zelmorvin_list_providers", {{"venvDir", text}});
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_TRUE(fs::exists(venv / "bin/python.ran"));
}

}  // namespace
}  // namespace zv::data
