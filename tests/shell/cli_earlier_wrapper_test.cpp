// A wrapper an earlier version wrote (its mark alone on the second line, no checksum) is the
// program's only when it is exactly what that version wrote for this data root: its program this
// root's interpreter (python3 or python in its venv, under any spelling of the root) or the
// shipped server, or, for the registration a move brings along, the interpreter of the root the
// move left. Anything else under a command's name is the user's, whatever it looks like: no
// registration of another command removes it, no registration of its name or move writes over
// it, no unregistration removes it, and the status never counts it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <set>

#include "core/json.hpp"
#include "shell/cli_settle.hpp"
#include "shell/cli_wrappers.hpp"
#include "shell/wrapper_files.hpp"
#include "support/cli_roots.hpp"
#include "support/entry_state.hpp"
#include "support/invoke.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;

class CliEarlierWrapperTest : public test::CliRootsTest {
 protected:
  void SetUp() override {
    CliRootsTest::SetUp();
    add_other_root();
    left_ = base_ / "left";
    make_python(left_);
    // Every program a registration chooses between is there, so a wrapper for any of them runs.
    fs::copy_file(root_ / "venv/bin/python", root_ / "venv/bin/python3");
    write_file(server_ / "zelmorvin-server", "#!/bin/sh\necho server\n");
    fs::permissions(server_ / "zelmorvin-server", fs::perms::owner_all);
    fs::create_symlink(root_, base_ / "root-link");
  }

  // What this version writes now, for the program it chooses.
  static std::string current() { return wrapper_text(cli_backend_exe_path().value()).value(); }

  void record(const std::vector<std::string>& commands, const fs::path& bin) {
    write_file(root_ / "cli.json", Json({{"commands", commands},
                                         {"addToPath", false},
                                         {"binDir", bin.string()},
                                         {"installedAt", "1"}})
                                       .dump());
  }

  fs::path left_;  // a root a move into this one left
};

TEST_F(CliEarlierWrapperTest, OnlyWhatAnEarlierVersionWroteForThisRootIsThePrograms) {
  const fs::path bin = root_ / "bin";
  const fs::path python = root_ / "venv/bin/python";
  enum class Whose {
    Users,     // never the program's
    Ours,      // the program's
    LeftRoots  // the program's only for the registration a move from `left_` brought along
  };
  struct Case {
    const char* shape;
    Whose whose;
    std::function<void(const fs::path& at)> make;
  };
  auto text = [this](std::string content) {
    return [content](const fs::path& at) { write_file(at, content); };
  };
  auto replaced = [](std::string content, const std::string& from, const std::string& to) {
    content.replace(content.find(from), from.size(), to);
    return content;
  };
  const std::string ours = earlier_wrapper(python);
  const Case cases[] = {
      // The user's edited copies, and lookalikes of every kind.
      {"another interpreter", Whose::Users, text(earlier_wrapper("/opt/mine/bin/python3"))},
      {"another interpreter named python", Whose::Users, text(earlier_wrapper("/usr/bin/python"))},
      {"another place's server", Whose::Users, text(earlier_wrapper("/opt/mine/zelmorvin-server"))},
      {"another root's interpreter", Whose::Users,
       text(earlier_wrapper(other_ / "venv/bin/python"))},
      {"a root that is gone", Whose::Users, text(earlier_wrapper(base_ / "gone/venv/bin/python"))},
      {"a folder named like a venv elsewhere", Whose::Users,
       text(earlier_wrapper(root_ / "workspaces/venv/bin/python"))},
      {"a line added", Whose::Users, text(replaced(ours, "exec ", "export DEBUG=1\nexec "))},
      {"a blank line added", Whose::Users, text(ours + "\n")},
      {"a blank after the arguments", Whose::Users, text(replaced(ours, "\"$@\"\n", "\"$@\" \n"))},
      {"a tab before the arguments", Whose::Users, text(replaced(ours, " \"$@\"", "\t\"$@\""))},
      {"its last line break gone", Whose::Users, text(ours.substr(0, ours.size() - 1))},
      {"CRLF line ends", Whose::Users,
       text(replaced(replaced(ours, "sh\n", "sh\r\n"), "op\n", "op\r\n"))},
      {"an argument added", Whose::Users, text(replaced(ours, "\"$@\"", "--debug \"$@\""))},
      {"the module left out", Whose::Users, text(replaced(ours, " -m zelmorvin.main", ""))},
      {"the server given the module", Whose::Users,
       text(replaced(earlier_wrapper(server_ / "zelmorvin-server"), " \"$@\"",
                     " -m zelmorvin.main \"$@\""))},
      {"the path in double quotes", Whose::Users,
       text(replaced(replaced(ours, "'", "\""), "'", "\""))},
      {"a link to an earlier wrapper of this root's", Whose::Users,
       [&](const fs::path& at) {
         write_file(base_ / "elsewhere/zv", ours);
         fs::create_symlink(base_ / "elsewhere/zv", at);
       }},
      {"a FIFO", Whose::Users,
       [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
      {"a folder", Whose::Users, [this, ours](const fs::path& at) { write_file(at / "zv", ours); }},
      {"an over-size file beginning as a wrapper", Whose::Users,
       text(ours + std::string(70 << 10, '#') + "\n")},
      // What the program wrote.
      {"this root's python", Whose::Ours, text(ours)},
      {"this root's python3", Whose::Ours, text(earlier_wrapper(root_ / "venv/bin/python3"))},
      {"the shipped server", Whose::Ours, text(earlier_wrapper(server_ / "zelmorvin-server"))},
      {"this root through a link to it", Whose::Ours,
       text(earlier_wrapper(base_ / "root-link/venv/bin/python"))},
      {"this root with a doubled slash", Whose::Ours,
       text(earlier_wrapper(base_.string() + "//root/venv/bin/python3"))},
      {"this version's wrapper", Whose::Ours, text(current())},
      {"the interpreter of the root a move left", Whose::LeftRoots,
       text(earlier_wrapper(left_ / "venv/bin/python"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    const bool ours_here = c.whose == Whose::Ours;
    const bool ours_after_move = c.whose != Whose::Users;
    auto fresh = [&](const std::string& name) {
      fs::remove_all(bin);
      fs::remove(root_ / "cli.json");
      fs::create_directories(bin);
      c.make(bin / name);
      return test::entry_state(bin / name);
    };

    {
      SCOPED_TRACE("the status");
      const std::string before = fresh("zvx");
      const Json expected = ours_here ? Json{"zvx"} : Json::array();
      EXPECT_EQ((*test::invoke("get_cli_status"))["registeredCommands"], expected);
      EXPECT_EQ(test::entry_state(bin / "zvx"), before);
    }
    {
      SCOPED_TRACE("a registration of another command");
      const std::string before = fresh("zvx");
      auto r = test::invoke("register_cli", registration({"zv"}, false));
      ASSERT_TRUE(r) << r.error();
      if (ours_here) {
        EXPECT_EQ(*r, "CLI 命令已注册: zv (已删除: " + (bin / "zvx").string() + ")");
        EXPECT_EQ(names_in(bin), std::set<std::string>{"zv"});
      } else {
        EXPECT_EQ(*r, "CLI 命令已注册: zv");
        EXPECT_EQ(test::entry_state(bin / "zvx"), before);
        EXPECT_EQ(names_in(bin), (std::set<std::string>{"zv", "zvx"}));
      }
    }
    {
      SCOPED_TRACE("a registration of its name");
      const std::string before = fresh("zv");
      auto r = test::invoke("register_cli", registration({"zv"}, false));
      if (ours_here) {
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(read_file(bin / "zv"), current());
      } else {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), name_taken_text("zv", bin / "zv"));
        EXPECT_EQ(test::entry_state(bin / "zv"), before);
        EXPECT_FALSE(fs::exists(root_ / "cli.json"));
        EXPECT_EQ(names_in(bin), std::set<std::string>{"zv"});
      }
    }
    {
      SCOPED_TRACE("an unregistration");
      const std::string before = fresh("zv");
      record({"zv"}, bin);
      auto r = test::invoke("unregister_cli");
      ASSERT_TRUE(r) << r.error();
      if (ours_here) {
        EXPECT_EQ(*r,
                  "CLI 命令已注销 (已删除: " + (bin / "zv").string() + ", " + bin.string() + ")");
        EXPECT_FALSE(fs::exists(bin));
      } else {
        EXPECT_TRUE(
            r->get<std::string>().starts_with("CLI 命令已注销 (已保留: " + (bin / "zv").string() +
                                              ": 不是本程序写入的命令包装，已保留"))
            << *r;
        EXPECT_EQ(test::entry_state(bin / "zv"), before);
      }
    }
    {
      SCOPED_TRACE("an unregistration whose record names the folder of the root a move left");
      const std::string before = fresh("zv");
      record({"zv"}, left_ / "bin");
      auto r = test::invoke("unregister_cli");
      ASSERT_TRUE(r) << r.error();
      if (ours_after_move) {
        EXPECT_FALSE(fs::exists(bin)) << *r;
      } else {
        EXPECT_EQ(test::entry_state(bin / "zv"), before);
      }
    }
    {
      SCOPED_TRACE("the registration a move from another root brought along, made again");
      const std::string before = fresh("zv");
      record({"zv"}, left_ / "bin");
      const RegisteredAgain again = register_again_after_move({left_});
      EXPECT_FALSE(again.needs_doing) << *again.needs_doing;
      if (ours_after_move) {
        EXPECT_EQ(read_file(bin / "zv"), current());
        EXPECT_EQ(again.kept, "");
      } else {
        EXPECT_EQ(test::entry_state(bin / "zv"), before);
        EXPECT_EQ(again.kept,
                  "未重新注册: " + (bin / "zv").string() + ": 不是本程序写入的命令包装，已保留");
        EXPECT_EQ(again.note(), again.kept);
      }
      // The registration follows the root all the same.
      auto recorded = read_cli_config();
      ASSERT_TRUE(recorded);
      EXPECT_EQ(recorded->bin_dir, bin.string());
    }
  }
}

// A move to the root in use brings no registration of another root: an earlier version's copy
// edited by the user stays as it is, and so does the rest of the registration.
TEST_F(CliEarlierWrapperTest, AMoveToTheRootInUseLeavesTheUsersCopy) {
  const fs::path bin = root_ / "bin";
  ASSERT_TRUE(test::invoke("register_cli", registration({"zv", "zelmorvin"}, true)));
  const std::string edited = earlier_wrapper("/opt/mine/bin/python3");
  write_file(bin / "zv", edited);
  const std::string zelmorvin = read_file(bin / "zelmorvin");
  const std::string bashrc = read_file(home_ / ".bashrc");
  const RegisteredAgain again = register_again_after_move({root_});
  EXPECT_FALSE(again.needs_doing);
  EXPECT_EQ(again.kept,
            "未重新注册: " + (bin / "zv").string() + ": 不是本程序写入的命令包装，已保留");
  EXPECT_EQ(read_file(bin / "zv"), edited);
  EXPECT_EQ(read_file(home_ / ".bashrc"), bashrc);
  EXPECT_EQ(read_file(bin / "zelmorvin"), zelmorvin);
  EXPECT_EQ((*test::invoke("get_cli_status"))["registeredCommands"], Json({"zelmorvin"}));
}

}  // namespace
}  // namespace zv::shell
