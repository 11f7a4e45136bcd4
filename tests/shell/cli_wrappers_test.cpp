#include "shell/cli_wrappers.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "shell/profile_blocks.hpp"
#include "support/cli_block.hpp"
#include "support/invoke.hpp"
#include "support/shipped_server.hpp"

namespace zv::shell {
namespace {

// No shipped server is installed.
class CliTest : public test::ShippedServerTest {
 protected:
  // A fake venv interpreter that prints its arguments.
  void make_python(const fs::path& root) {
    write_file(root / "venv/bin/python",
               "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done\n");
    fs::permissions(root / "venv/bin/python", fs::perms::owner_all);
  }
  static std::string invoke_error(const std::string& name, Json payload) {
    auto r = test::invoke(name, std::move(payload));
    return r ? "(succeeded)" : r.error();
  }
};

TEST_F(CliTest, NameRulesAndMissingBackend) {
  EXPECT_EQ(invoke_error("register_cli", {{"commands", Json::array()}, {"addToPath", false}}),
            "至少需要选择一个命令名称");
  EXPECT_EQ(invoke_error("register_cli", {{"commands", {"ok", "a.b"}}, {"addToPath", false}}),
            "命令名 'a.b' 包含非法字符");
  EXPECT_FALSE(fs::exists(root_ / "bin"));
  auto missing = invoke_error("register_cli", {{"commands", {"zv"}}, {"addToPath", false}});
  EXPECT_EQ(missing.rfind("未找到后端可执行文件（zelmorvin-server 或 venv python）\n已检查: ", 0),
            0u);
  EXPECT_TRUE(fs::exists(root_ / "bin"));
}

// A home folder that is no absolute path is none: the profiles it names would lie wherever the
// program was started.
TEST_F(CliTest, ARelativeHomeIsNoHome) {
  make_python(root_);
  test::EnvVar home("HOME", "relative-home");
  EXPECT_EQ(invoke_error("register_cli", {{"commands", {"zv"}}, {"addToPath", true}}),
            "无法获取 HOME 目录");
  EXPECT_FALSE(fs::exists("relative-home"));
}

TEST_F(CliTest, WrapperRunsBackendWithArgumentsThroughQuotedPath) {
  // A data root whose path holds blanks, quotes and a dollar sign.
  fs::path odd = base_ / "it's a \"root\" $HOME";
  test::EnvVar root("ZELMORVIN_ROOT", odd.string());
  make_python(odd);
  auto r = test::invoke("register_cli", {{"commands", {"zelmorvin", "zv"}}, {"addToPath", false}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "CLI 命令已注册: zelmorvin, zv");
  struct stat st;
  ASSERT_EQ(::stat((odd / "bin/zv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  auto out = run_capture({.argv = {(odd / "bin/zv").string(), "serve", "a b", "$x"}});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->out, "[-m][zelmorvin.main][serve][a b][$x]");

  auto status = test::invoke("get_cli_status");
  EXPECT_EQ((*status)["registeredCommands"], Json({"zelmorvin", "zv"}));
  EXPECT_EQ((*status)["inPath"], false);
  fs::remove(odd / "bin/zv");
  EXPECT_EQ((*test::invoke("get_cli_status"))["registeredCommands"], Json({"zelmorvin"}));
}

// The answers name each profile they changed, and how, as the reset does: one made for the
// block, one the block was added to or taken from, one removed with the last block.
TEST_F(CliTest, ProfileBlocksAddedReplacedAndRemoved) {
  make_python(root_);
  const std::string bashrc = "alias ll='ls -l'\r\nexport EDITOR=vi";
  write_file(home_ / ".bashrc", bashrc);
  const std::string zshrc = (home_ / ".zshrc").string(), bashrc_path = (home_ / ".bashrc").string();
  const std::string answers[] = {
      "CLI 命令已注册: zv (已添加到 PATH)（shell 配置文件: 已新建 " + zshrc + "; 已更改 " +
          bashrc_path + "）",
      // the blocks are there already: no profile changes
      "CLI 命令已注册: zv (已添加到 PATH)",
  };
  for (const auto& answer : answers) {
    auto r = test::invoke("register_cli", {{"commands", {"zv"}}, {"addToPath", true}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, answer);
  }
  std::string block = test::cli_block(root_);
  EXPECT_EQ(read_file(home_ / ".bashrc"), bashrc + "\n" + block);
  // A profile made by the registration holds the block alone, however often it runs.
  EXPECT_EQ(read_file(home_ / ".zshrc"), block);
  EXPECT_FALSE(fs::exists(home_ / ".bash_profile"));
  EXPECT_EQ((*test::invoke("get_cli_status"))["inPath"], true);

  auto out = run_capture({.argv = {"bash", "-c", "source ~/.bashrc; printf %s \"$PATH\""},
                          .env = {{"HOME", home_.string()}}});
  EXPECT_EQ(out->out.rfind((root_ / "bin").string() + ":", 0), 0u);

  auto r = test::invoke("unregister_cli");
  ASSERT_TRUE(r);
  const std::string taken_back = "（已从 shell 配置文件中移除此数据目录的 PATH 配置: 已删除 " +
                                 zshrc + "; 已更改 " + bashrc_path + "）";
  EXPECT_EQ(*r, "CLI 命令已注销 (已删除: " + (root_ / "bin/zv").string() + ", " +
                    (root_ / "bin").string() + ")" + taken_back);
  EXPECT_EQ(read_file(home_ / ".bashrc"), bashrc);
  EXPECT_FALSE(fs::exists(home_ / ".zshrc"));
  EXPECT_FALSE(fs::exists(root_ / "bin"));
  EXPECT_FALSE(fs::exists(root_ / "cli.json"));
  EXPECT_EQ(invoke_error("unregister_cli", {}), "未找到 CLI 配置");

  // A registration without PATH takes the block away, and says so.
  ASSERT_TRUE(test::invoke("register_cli", {{"commands", {"zv"}}, {"addToPath", true}}));
  auto without = test::invoke("register_cli", {{"commands", {"zv"}}, {"addToPath", false}});
  ASSERT_TRUE(without) << without.error();
  EXPECT_EQ(*without, "CLI 命令已注册: zv" + taken_back);
  EXPECT_EQ(read_file(home_ / ".bashrc"), bashrc);
  EXPECT_FALSE(fs::exists(home_ / ".zshrc"));
}

// Registration puts the block after the user's text, and unregistration takes back exactly
// what registration added: every byte of the user's stays, whatever the profile holds.
TEST_F(CliTest, RegisterAndUnregisterLeaveEveryByteOfTheUsers) {
  make_python(root_);
  const std::string block = test::cli_block(root_);
  const std::pair<const char*, std::string> cases[] = {
      {"no final line break", "alias a=b\nexport X=1"},
      {"CRLF lines", "alias a=b\r\nexport X=1\r\n"},
      {"mixed line ends, no final one", "a\r\nb\nc\r\nd"},
      {"a carriage return last", "a\r"},
      {"blank lines around", "\n\na\n\n\n"},
      {"a blank line alone", "\n"},
      {"empty", ""},
      {"a start marker of the user's", "a\n# >>> zelmorvin cli >>>\nb\n"},
      {"a start marker last, no line break", "a\n# >>> zelmorvin cli >>>"},
      {"an old block without its end",
       "a\n# >>> zelmorvin cli >>>\nexport PATH=\"/old:$PATH\"\nb\nc"},
      {"an end marker of the user's", "# <<< zelmorvin cli <<<\r\na\n"},
      {"markers inside lines", "echo '# >>> zelmorvin cli >>>'\necho '# <<< zelmorvin cli <<<'"},
      {"not UTF-8", "\xff\xfe\r\nx"},
  };
  for (const auto& [shape, original] : cases) {
    SCOPED_TRACE(shape);
    write_file(home_ / ".bashrc", original);
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(test::invoke("register_cli", {{"commands", {"zv"}}, {"addToPath", true}}));
    }
    const bool ends_a_line = original.empty() || original.back() == '\n';
    EXPECT_EQ(read_file(home_ / ".bashrc"), original + (ends_a_line ? "" : "\n") + block);
    ASSERT_TRUE(test::invoke("unregister_cli"));
    EXPECT_EQ(read_file(home_ / ".bashrc"), original);
  }
}

// A profile that is a link (into a dotfiles folder) is edited where the link leads: the link
// stays a link, the file keeps its mode, and a link to a missing file gets one.
TEST_F(CliTest, ProfileLinksStayLinks) {
  make_python(root_);
  const fs::path dotfiles = base_ / "dotfiles";
  fs::create_directories(dotfiles / "sub");
  struct Case {
    const char* shape;
    fs::path link_text;  // what .bashrc points at
    fs::path file;       // where the chain ends
    bool exists = true;
  };
  const Case cases[] = {
      {"relative", "../dotfiles/bashrc", dotfiles / "bashrc"},
      {"absolute", dotfiles / "bashrc", dotfiles / "bashrc"},
      {"a chain", "../dotfiles/link", dotfiles / "sub/bashrc"},
      {"to a missing file", dotfiles / "sub/new", dotfiles / "sub/new", false},
  };
  fs::create_symlink("sub/bashrc", dotfiles / "link");
  const std::string original = "x\r\ny";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    if (c.exists) {
      write_file(c.file, original);
      fs::permissions(c.file,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    fs::remove(home_ / ".bashrc");
    fs::create_symlink(c.link_text, home_ / ".bashrc");
    ASSERT_TRUE(test::invoke("register_cli", {{"commands", {"zv"}}, {"addToPath", true}}));
    ASSERT_TRUE(fs::is_symlink(home_ / ".bashrc"));
    EXPECT_EQ(fs::read_symlink(home_ / ".bashrc"), c.link_text);
    EXPECT_TRUE(read_file(c.file).ends_with("# <<< zelmorvin cli <<<\n"));
    if (c.exists) {
      EXPECT_EQ(fs::status(c.file).permissions() & fs::perms::mask,
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    ASSERT_TRUE(test::invoke("unregister_cli"));
    EXPECT_TRUE(fs::is_symlink(home_ / ".bashrc"));
    EXPECT_EQ(read_file(c.file), c.exists ? original : "");
  }
}

// Whatever the data root's path holds, register_cli writes one block of its own lines with the
// path quoted for the shell, and unregister_cli takes away exactly those lines: nothing of the
// value runs when a shell reads the profile, nothing of it stays behind. A value that could
// break a line is refused (the root falls back to the default one, and the block writer itself
// refuses it).
TEST_F(CliTest, HostileRootsNeitherRunNorStayInTheProfile) {
  const std::string original =
      "alias ll='ls -l'\necho '# <<< zelmorvin cli <<<' >/dev/null\nexport EDITOR=vi";
  struct Case {
    std::string value;
    bool breaks_a_line;
  };
  const Case cases[] = {
      {"\n# <<< zelmorvin cli <<<\ntouch ran\n", true},
      {"\rtouch ran", true},
      {"\xe2\x80\xa8touch ran", true},
      {"\xc2\x85touch ran", true},
      {"'; touch ran; '", false},
      {"$(touch ran)", false},
      {"`touch ran`", false},
      {"\"quoted\" $HOME \\", false},
      {"# >>> zelmorvin cli >>>", false},
      {"# <<< zelmorvin cli <<<", false},
  };
  make_python(home_ / ".zelmorvin");
  for (const auto& [value, breaks_a_line] : cases) {
    SCOPED_TRACE(testing::PrintToString(value));
    write_file(home_ / ".bashrc", original);
    fs::path root = base_ / ("root " + value);
    make_python(root);
    test::EnvVar env("ZELMORVIN_ROOT", root.string());
    auto registered = test::invoke("register_cli", {{"commands", {"zv"}}, {"addToPath", true}});
    ASSERT_TRUE(registered) << registered.error();

    // A shell that reads the profile, answering its PATH.
    auto shell = [&] {
      auto out = run_capture({.argv = {"bash", "-c", "source ~/.bashrc; printf %s \"$PATH\""},
                              .env = {{"HOME", home_.string()}},
                              .cwd = base_});
      return out ? out->out : out.error();
    };
    fs::path bin = breaks_a_line ? home_ / ".zelmorvin/bin" : root / "bin";
    std::string path = shell();
    EXPECT_TRUE(path.starts_with(bin.string() + ":")) << path;

    ASSERT_TRUE(test::invoke("unregister_cli"));
    EXPECT_EQ(read_file(home_ / ".bashrc"), original);
    EXPECT_EQ(read_file(home_ / ".zshrc"), "");
    shell();
    EXPECT_FALSE(fs::exists(base_ / "ran"));

    if (breaks_a_line) {
      auto added = unix_add_to_path(root / "bin");
      EXPECT_FALSE(added);
      EXPECT_EQ(read_file(home_ / ".bashrc"), original);
    }
  }
}

// The line break a registration put before its block goes with the block only while it is still
// the break right before the block where the registration left it, the block last: a line the
// user added above or below the block keeps its own break, also through a second registration.
TEST_F(CliTest, TheLineBreakPutBeforeTheBlockGoesOnlyWhileItIsStillOurs) {
  make_python(root_);
  const std::string block = test::cli_block(root_);
  const std::string original = "alias ll=ls";
  struct Case {
    const char* shape;
    std::string edited;  // the profile as the user left it after the registration
    std::string after;   // once unregistered
    bool register_again = false;
  };
  const Case cases[] = {
      {"untouched", original + "\n" + block, original},
      {"a line added above the block", original + "\nexport EDITOR=vim\n" + block,
       original + "\nexport EDITOR=vim\n"},
      {"a line added above, registered again", original + "\nexport EDITOR=vim\n" + block,
       original + "\nexport EDITOR=vim\n", true},
      {"a line added below the block", original + "\n" + block + "export EDITOR=vim",
       original + "\nexport EDITOR=vim"},
      {"the last line changed in place", "alias ll=la\n" + block, "alias ll=la"},
      {"the block moved to the top", block + original + "\n", original + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    write_file(home_ / ".bashrc", original);
    ASSERT_TRUE(test::invoke("register_cli", {{"commands", {"zv"}}, {"addToPath", true}}));
    ASSERT_EQ(read_file(home_ / ".bashrc"), original + "\n" + block);
    write_file(home_ / ".bashrc", c.edited);
    if (c.register_again) {
      ASSERT_TRUE(test::invoke("register_cli", {{"commands", {"zv"}}, {"addToPath", true}}));
    }
    ASSERT_TRUE(test::invoke("unregister_cli"));
    EXPECT_EQ(read_file(home_ / ".bashrc"), c.after);
  }
}

// A profile that a registration made for its block (there was none, or a link to a missing
// file) goes again with the block, the link staying as it was; one that holds anything of the
// user's by then stays with that, and so does an empty one the user had.
TEST_F(CliTest, AProfileMadeForTheBlockGoesWithIt) {
  make_python(root_);
  const fs::path target = base_ / "dotfiles/zshrc";
  struct Case {
    const char* shape;
    bool link;                // .zshrc is a link to `target`, missing before the registration
    std::string user_writes;  // into the profile after the registration
    int registrations = 1;
    bool users = false;  // an empty .zshrc was there before
  };
  const Case cases[] = {
      {"no profile", false, ""},
      {"no profile, registered twice", false, "", 2},
      {"a link to a missing file", true, ""},
      {"the user wrote into it meanwhile", false, "alias x=y\n"},
      {"an empty profile of the user's", false, "", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    for (const fs::path& p : {home_ / ".zshrc", home_ / ".bashrc", target}) fs::remove(p);
    const fs::path file = c.link ? target : home_ / ".zshrc";
    if (c.link) {
      fs::create_directories(target.parent_path());
      fs::create_symlink(target, home_ / ".zshrc");
    }
    if (c.users) write_file(file, "");
    for (int i = 0; i < c.registrations; ++i) {
      ASSERT_TRUE(test::invoke("register_cli", {{"commands", {"zv"}}, {"addToPath", true}}));
    }
    ASSERT_TRUE(fs::exists(file));
    if (!c.user_writes.empty()) {
      std::ofstream(file, std::ios::binary | std::ios::app) << c.user_writes;
    }
    ASSERT_TRUE(test::invoke("unregister_cli"));
    EXPECT_EQ(fs::exists(file), c.users || !c.user_writes.empty());
    EXPECT_EQ(read_file(file), c.user_writes);
    EXPECT_EQ(fs::is_symlink(home_ / ".zshrc"), c.link);
    // The .bashrc was made too, and holds nothing else.
    EXPECT_FALSE(fs::exists(home_ / ".bashrc"));
  }
}

// What an earlier version recorded in cli.json of what it wrote besides its block (a profile it
// made, a line break it put before the block) still goes with the block, whichever command
// takes the block away.
TEST_F(CliTest, WhatAnEarlierVersionRecordedInCliJsonStillGoes) {
  make_python(root_);
  const std::string user = "alias ll=ls", block = test::cli_block(root_);
  const std::pair<const char*, Json> cases[] = {
      {"an unregistration", {{"command", "unregister_cli"}}},
      {"a registration without PATH",
       {{"command", "register_cli"}, {"payload", {{"commands", {"zv"}}, {"addToPath", false}}}}},
  };
  for (const auto& [shape, how] : cases) {
    SCOPED_TRACE(shape);
    ASSERT_TRUE(test::invoke("register_cli", {{"commands", {"zv"}}, {"addToPath", false}}));
    write_file(home_ / ".bashrc", user + "\n" + block);
    write_file(home_ / ".zshrc", block);
    write_file(root_ / "cli.json",
               Json({{"commands", {"zv"}},
                     {"addToPath", true},
                     {"binDir", (root_ / "bin").string()},
                     {"installedAt", "1"},
                     {"lineBreaksAdded", {{(home_ / ".bashrc").string(), user.size()}}},
                     {"createdProfiles", {(home_ / ".zshrc").string()}}})
                   .dump());
    auto r = test::invoke(how["command"], how.value("payload", Json::object()));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(read_file(home_ / ".bashrc"), user);
    EXPECT_FALSE(fs::exists(home_ / ".zshrc"));
    fs::remove(root_ / "cli.json");
  }
}

TEST_F(CliTest, HandEditedConfigRemovesNothingOutsideTheWrapperFolder) {
  write_file(base_ / "outside/victim", "keep");
  write_file(root_ / "bin/notours", "keep");
  write_file(root_ / "cli.json", Json({{"commands", {"../outside/victim", "notours", "victim"}},
                                       {"addToPath", false},
                                       {"binDir", (base_ / "outside").string()},
                                       {"installedAt", "1"}})
                                     .dump());
  ASSERT_TRUE(test::invoke("unregister_cli"));
  EXPECT_TRUE(fs::exists(base_ / "outside/victim"));
  EXPECT_TRUE(fs::exists(root_ / "bin/notours"));
}

// A binDir edited into cli.json by hand names a folder of the user's: unregistration removes the
// wrappers registration wrote into the data root's wrapper folder, leaves that folder whole (a
// copy of a wrapper in it too), and says so.
TEST_F(CliTest, AWrapperFolderEditedIntoTheRecordIsLeftWhole) {
  make_python(root_);
  const fs::path tools = base_ / "tools";
  const std::pair<const char*, bool> cases[] = {
      {"an empty folder", false},
      {"a folder holding a copy of a wrapper", true},
  };
  for (const auto& [shape, copy] : cases) {
    SCOPED_TRACE(shape);
    ASSERT_TRUE(test::invoke("register_cli", {{"commands", {"zv"}}, {"addToPath", false}}));
    fs::create_directories(tools);
    if (copy) fs::copy_file(root_ / "bin/zv", tools / "zv");
    auto record = parse_json(read_file(root_ / "cli.json"));
    ASSERT_TRUE(record);
    (*record)["binDir"] = tools.string();
    write_file(root_ / "cli.json", record->dump());

    auto r = test::invoke("unregister_cli");
    ASSERT_TRUE(r) << r.error();
    const std::string bin = (root_ / "bin").string();
    EXPECT_EQ(*r, "CLI 命令已注销 (已删除: " + bin + "/zv, " + bin + ") (已保留: " +
                      tools.string() + ": 不是本程序的命令目录 " + bin + "，其中的内容未删除)");
    EXPECT_TRUE(fs::is_directory(tools));
    EXPECT_EQ(fs::exists(tools / "zv"), copy);
    EXPECT_FALSE(fs::exists(root_ / "bin"));
    fs::remove_all(tools);
  }
}

// A wrapper folder that is no folder of the root's any more (a link to the user's folder, a
// file) is left as it is, with what is in it, and said once as such: the folder cli.json records
// is that same path, not another folder.
TEST_F(CliTest, AWrapperFolderThatIsNoFolderIsLeftAndSaidOnce) {
  make_python(root_);
  const fs::path bin = root_ / "bin", user_bin = base_ / "user-bin";
  const std::pair<const char*, std::string> cases[] = {
      {"a link to the user's folder", "refusing to follow a symbolic link"},
      {"a file", "Not a directory (os error 20)"},
  };
  for (const auto& [shape, why] : cases) {
    SCOPED_TRACE(shape);
    ASSERT_TRUE(test::invoke("register_cli", {{"commands", {"zv"}}, {"addToPath", false}}));
    fs::create_directories(user_bin);
    fs::rename(bin / "zv", user_bin / "zv");
    fs::remove(bin);
    if (std::string(shape) == "a file") {
      write_file(bin, "keep");
    } else {
      fs::create_directory_symlink(user_bin, bin);
    }

    auto r = test::invoke("unregister_cli");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "CLI 命令已注销 (已保留: " + bin.string() + ": " + why + ")");
    EXPECT_TRUE(fs::exists(user_bin / "zv"));
    EXPECT_TRUE(fs::exists(fs::symlink_status(bin)));
    fs::remove(bin);
    fs::remove_all(user_bin);
  }
}

// The status judges what is on disk: a block or an entry of PATH counts only while the folder it
// names is there, and a profile counts its block whatever other bytes it holds.
TEST_F(CliTest, TheStatusJudgesWhatIsOnDisk) {
  make_python(root_);
  const fs::path bin = root_ / "bin";
  const std::string path = std::getenv("PATH");
  struct Case {
    const char* shape;
    bool add_to_path;
    std::string bashrc;           // before the registration
    std::function<void()> after;  // once registered
    bool in_path;
  };
  auto folder_gone = [&] { fs::remove_all(bin); };
  auto only_bashrc = [&] { fs::remove(home_ / ".zshrc"); };
  std::optional<test::EnvVar> path_var;
  auto on_path = [&] { path_var.emplace("PATH", bin.string() + ":" + path); };
  const Case cases[] = {
      {"a block", true, "", [] {}, true},
      {"a block whose folder is gone", true, "", folder_gone, false},
      {"a block whose folder is a file now", true, "",
       [&] {
         folder_gone();
         write_file(bin, "x");
       },
       false},
      {"a block in a profile holding a Latin-1 byte", true, "caf\xe9 au lait\n", only_bashrc, true},
      {"a block after a line cut inside a character", true, "\xe2\x82\n", only_bashrc, true},
      {"PATH naming the folder", false, "", on_path, true},
      {"PATH naming the folder, which is gone", false, "",
       [&] {
         on_path();
         folder_gone();
       },
       false},
      {"no block", false, "", [] {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    for (const fs::path& p : {home_ / ".zshrc", home_ / ".bashrc", root_ / "cli.json"})
      fs::remove(p);
    fs::remove_all(bin);
    if (!c.bashrc.empty()) write_file(home_ / ".bashrc", c.bashrc);
    ASSERT_TRUE(test::invoke("register_cli", {{"commands", {"zv"}}, {"addToPath", c.add_to_path}}));
    c.after();
    auto status = test::invoke("get_cli_status");
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["inPath"], c.in_path);
    path_var.reset();
  }
}

// A home whose path is not UTF-8, and the default data root in it: the wrapper and the block
// name the folders' own bytes, so the wrapper runs and a new shell finds it; the status finds
// them again, and so does the unregistration, which leaves the profile as it was.
TEST_F(CliTest, PathsThatAreNotUtf8AreWrittenAsTheyAre) {
  const fs::path home = base_ / "h\xe9me \xff\xfe";
  struct Case {
    const char* shape;
    std::optional<fs::path> root;  // ZELMORVIN_ROOT; none: the default root in the home
  };
  const Case cases[] = {
      {"a home", root_},
      {"the default data root in it", std::nullopt},
  };
  const std::string user = "alias x=y\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    test::EnvVar root_var("ZELMORVIN_ROOT",
                          c.root ? std::optional(c.root->string()) : std::nullopt);
    test::EnvVar home_var("HOME", home.string());
    const fs::path root = c.root.value_or(home / ".zelmorvin");
    make_python(root);
    write_file(home / ".bashrc", user);
    auto r = test::invoke("register_cli", {{"commands", {"zv"}}, {"addToPath", true}});
    ASSERT_TRUE(r) << r.error();
    auto direct = run_capture({.argv = {(root / "bin/zv").string(), "serve"}});
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->out, "[-m][zelmorvin.main][serve]");
    auto shell = run_capture({.argv = {"bash", "-c", "source ~/.bashrc; zv serve"},
                              .env = {{"HOME", home.string()}},
                              .cwd = base_});
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->out, "[-m][zelmorvin.main][serve]");
    auto status = test::invoke("get_cli_status");
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (Json{{"registeredCommands", {"zv"}},
                             {"inPath", true},
                             {"binDir", path_text(root / "bin")},
                             {"runsElsewhere", Json::array()}}));
    ASSERT_TRUE(test::invoke("unregister_cli"));
    EXPECT_EQ(read_file(home / ".bashrc"), user);
    EXPECT_FALSE(fs::exists(home / ".zshrc"));
    EXPECT_FALSE(fs::exists(root / "bin"));
  }
}

TEST_F(CliTest, ConfigWithWrongTypesCountsAsNone) {
  write_file(root_ / "cli.json",
             R"({"commands":["zv"],"addToPath":false,"binDir":"/x","installedAt":5})");
  auto status = test::invoke("get_cli_status");
  EXPECT_EQ((*status)["registeredCommands"], Json::array());
  EXPECT_EQ((*status)["binDir"], (root_ / "bin").string());
  EXPECT_EQ(invoke_error("unregister_cli", {}), "未找到 CLI 配置");
}

}  // namespace
}  // namespace zv::shell
