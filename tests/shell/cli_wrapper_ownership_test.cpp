// A file in the wrapper folder is a wrapper of the program's only when its whole content is what
// the program wrote (this version, whose mark covers the other lines, or an earlier one, exactly
// as it wrote it). Any other file there is the user's: a registration never writes over it (the
// command of its name is refused in words, with nothing changed), and neither a registration nor
// an unregistration removes it. The status lists the commands that run: wrappers of the
// program's whose program is there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <set>

#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "shell/wrapper_files.hpp"
#include "support/cli_block.hpp"
#include "support/cli_roots.hpp"
#include "support/entry_state.hpp"
#include "support/invoke.hpp"
#include "support/unprivileged.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;

class CliWrapperOwnershipTest : public test::CliRootsTest {
 protected:
  void SetUp() override {
    CliRootsTest::SetUp();
    add_other_root();
    write_file(home_ / ".bashrc", user_);
  }

  // The wrapper this version writes for the other root's interpreter, as a registration there
  // wrote it.
  std::string others_wrapper() {
    if (!fs::exists(other_ / "bin/zv")) {
      test::EnvVar at_other("ZELMORVIN_ROOT", other_.string());
      EXPECT_TRUE(test::invoke("register_cli", registration({"zv"}, false)));
    }
    return read_file(other_ / "bin/zv");
  }
  // `text` with its first `from` replaced by `to`.
  static std::string edited(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  }

  const std::string user_ = "alias ll=ls\n";
};

// A registration whose names include one a file of the user's takes in the wrapper folder
// refuses that name in words and changes nothing: the file stays byte for byte, no wrapper is
// written, no record made, no profile changed. Edited copies of wrappers are the user's too.
TEST_F(CliWrapperOwnershipTest, ANameAFileOfTheUsersTakesIsRefusedWithNothingChanged) {
  const fs::path bin = root_ / "bin", deploy = bin / "deploy";
  const std::string others = others_wrapper();
  const std::string python = (other_ / "venv/bin/python").string();
  struct Case {
    const char* shape;
    std::function<std::string()> content;  // none: a link
  };
  const Case cases[] = {
      {"a script of the user's", [] { return std::string("#!/bin/sh\necho deploying\n"); }},
      {"a script carrying the mark",
       [] { return "#!/bin/sh\n" + std::string(kEarlierMark) + "\necho deploying\n"; }},
      {"a copy of a wrapper with its arguments changed",
       [&] { return edited(others, "\"$@\"", "--debug \"$@\""); }},
      {"a copy of a wrapper run by another interpreter",
       [&] { return edited(others, python, "/usr/bin/python3"); }},
      {"a copy of a wrapper with a line added",
       [&] { return edited(others, "exec ", "export DEBUG=1\nexec "); }},
      {"a copy of a wrapper without its last line break",
       [&] { return others.substr(0, others.size() - 1); }},
      {"an earlier version's wrapper with a line added",
       [&] { return edited(earlier_wrapper(python), "exec ", "cd /tmp\nexec "); }},
      {"a link to a wrapper", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    fs::remove_all(bin);
    fs::create_directories(bin);
    if (c.content) {
      write_file(deploy, c.content());
    } else {
      fs::create_symlink(other_ / "bin/zv", deploy);
    }
    const std::string before = c.content ? read_file(deploy) : "";

    auto r = test::invoke("register_cli", registration({"zv", "deploy"}, true));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "命令名 'deploy' 未注册: " + deploy.string() +
                             " 不是本程序写入的命令包装（内容已被改动或是用户自己的文件），已保留。"
                             "请换一个命令名，或先移走该文件");
    EXPECT_EQ(names_in(bin), std::set<std::string>{"deploy"});
    if (c.content) {
      EXPECT_EQ(read_file(deploy), before);
    }
    EXPECT_TRUE(fs::is_symlink(deploy) == !c.content);
    EXPECT_FALSE(fs::exists(root_ / "cli.json"));
    EXPECT_EQ(read_file(home_ / ".bashrc"), user_);
    EXPECT_FALSE(fs::exists(home_ / ".zshrc"));
    // An unregistration finds nothing of the program's, and leaves the file.
    auto gone = test::invoke("unregister_cli");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "未找到 CLI 配置");
    EXPECT_TRUE(fs::exists(fs::symlink_status(deploy)));
  }
}

// A copy of a wrapper the user made and edited (zv-debug) is the user's: a registration that no
// longer names a command removes the wrappers of the program's it dropped (an unchanged copy
// included) and never the edited one, and an unregistration leaves it in the folder.
TEST_F(CliWrapperOwnershipTest, AnEditedCopyOfAWrapperStaysThroughEveryCommand) {
  const fs::path bin = root_ / "bin";
  ASSERT_TRUE(test::invoke("register_cli", registration({"zv", "zvx"}, false)));
  const std::string zv = read_file(bin / "zv");
  const std::string debug = edited(zv, (root_ / "venv/bin/python").string(), "/usr/bin/python3");
  write_file(bin / "zv-debug", debug);
  write_file(bin / "zv-copy", zv);

  auto fewer = test::invoke("register_cli", registration({"zv"}, false));
  ASSERT_TRUE(fewer) << fewer.error();
  EXPECT_EQ(*fewer, "CLI 命令已注册: zv (已删除: " + (bin / "zv-copy").string() + ", " +
                        (bin / "zvx").string() + ")");
  EXPECT_EQ(names_in(bin), (std::set<std::string>{"zv", "zv-debug"}));
  EXPECT_EQ(read_file(bin / "zv-debug"), debug);

  auto gone = test::invoke("unregister_cli");
  ASSERT_TRUE(gone) << gone.error();
  EXPECT_TRUE(gone->get<std::string>().starts_with(
      "CLI 命令已注销 (已删除: " + (bin / "zv").string() + ") (已保留: "))
      << *gone;
  EXPECT_EQ(names_in(bin), std::set<std::string>{"zv-debug"});
  EXPECT_EQ(read_file(bin / "zv-debug"), debug);
}

// A wrapper an earlier version wrote (the mark alone, exactly that version's lines) is still the
// program's: the status lists it, a registration writes over it, and one it no longer names goes.
TEST_F(CliWrapperOwnershipTest, AWrapperAnEarlierVersionWroteIsStillThePrograms) {
  const fs::path bin = root_ / "bin";
  const std::string earlier = earlier_wrapper(root_ / "venv/bin/python");
  write_file(bin / "zv", earlier);
  write_file(bin / "zvold", earlier);
  fs::permissions(bin / "zv", fs::perms::owner_all);
  write_file(root_ / "cli.json", Json({{"commands", {"zv"}},
                                       {"addToPath", false},
                                       {"binDir", bin.string()},
                                       {"installedAt", "1"}})
                                     .dump());
  EXPECT_EQ((*test::invoke("get_cli_status"))["registeredCommands"], Json({"zv", "zvold"}));

  auto again = test::invoke("register_cli", registration({"zv"}, false));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, "CLI 命令已注册: zv (已删除: " + (bin / "zvold").string() + ")");
  EXPECT_NE(read_file(bin / "zv"), earlier);
  auto out = run_capture({.argv = {(bin / "zv").string(), "serve"}});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->out, served_by(root_));
  ASSERT_TRUE(test::invoke("unregister_cli"));
  EXPECT_FALSE(fs::exists(bin));
}

// The status lists the commands that run from the folder, whatever the record names: a
// wrapper of the program's it does not name runs all the same; a file of the user's under a
// recorded name or beside it, and a wrapper whose program is gone, are no command.
TEST_F(CliWrapperOwnershipTest, TheStatusListsTheWrappersThatRun) {
  const fs::path bin = root_ / "bin";
  ASSERT_TRUE(test::invoke("register_cli", registration({"zv", "mine"}, false)));
  fs::copy_file(bin / "zv", bin / "zv2");
  write_file(bin / "mine", "#!/bin/sh\necho mine\n");
  write_file(bin / "tool", "#!/bin/sh\necho tool\n");
  write_file(bin / "zv3", earlier_wrapper(base_ / "gone/venv/bin/python"));
  const Json expected = {{"registeredCommands", {"zv", "zv2"}},
                         {"inPath", false},
                         {"binDir", bin.string()},
                         {"runsElsewhere", Json::array()}};
  EXPECT_EQ(*test::invoke("get_cli_status"), expected);
  // The record names only zv now: zv2 is listed all the same.
  auto record = parse_json(read_file(root_ / "cli.json"));
  ASSERT_TRUE(record);
  (*record)["commands"] = {"zv"};
  write_file(root_ / "cli.json", record->dump());
  EXPECT_EQ(*test::invoke("get_cli_status"), expected);
}

// A file of the wrapper folder its owner may not read is the user's, whatever it holds: the
// program writes its wrappers readable. Neither a registration nor an unregistration reads,
// removes or writes over it; the registration of its name is refused in words, the
// unregistration names it kept and takes back the rest.
TEST_F(CliWrapperOwnershipTest, AFileItsOwnerMayNotReadIsTheUsers) {
  const fs::path bin = root_ / "bin";
  struct Case {
    const char* shape;
    std::function<std::string()> content;
    mode_t mode;
  };
  const Case cases[] = {
      {"an earlier version's wrapper of this root's",
       [&] { return earlier_wrapper(root_ / "venv/bin/python"); }, 0},
      {"this version's wrapper, runnable but unreadable", [&] { return others_wrapper(); }, 0311},
      {"a script of the user's", [] { return std::string("#!/bin/sh\necho mine\n"); }, 0},
  };
  auto as_user = [](const std::string& command, const Json& payload) {
    auto r = test::invoke_unprivileged(command, payload);
    EXPECT_TRUE(r) << r.error();
    return r ? *r : Output{};
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    fs::remove_all(bin);
    fs::remove(root_ / "cli.json");
    write_file(bin / "zv", c.content());
    ASSERT_EQ(::chmod((bin / "zv").c_str(), c.mode), 0);
    write_file(root_ / "cli.json", Json({{"commands", {"zv"}},
                                         {"addToPath", false},
                                         {"binDir", bin.string()},
                                         {"installedAt", "1"}})
                                       .dump());
    ASSERT_TRUE(test::give_to_unprivileged_user(base_));
    const std::string before = test::entry_state(bin / "zv");

    const Output status = as_user("get_cli_status", Json::object());
    EXPECT_EQ(parse_json(status.out).value()["registeredCommands"], Json::array());
    const Output same = as_user("register_cli", registration({"zv"}, false));
    EXPECT_FALSE(same.status.success());
    EXPECT_EQ(same.err, name_taken_text("zv", bin / "zv") + "\n");
    const Output gone = as_user("unregister_cli", Json::object());
    EXPECT_TRUE(gone.status.success()) << gone.err;
    EXPECT_EQ(parse_json(gone.out).value(), "CLI 命令已注销 (已保留: " + (bin / "zv").string() +
                                                ": 不是本程序写入的命令包装，已保留; " +
                                                bin.string() + ": 其中还有其他内容，已保留)");
    const Output other = as_user("register_cli", registration({"zvx"}, false));
    EXPECT_TRUE(other.status.success()) << other.err;
    EXPECT_EQ(test::entry_state(bin / "zv"), before);
  }
}

}  // namespace
}  // namespace zv::shell
