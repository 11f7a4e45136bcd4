// The command-line registration is found from the disk, not only from its record: with cli.json
// deleted or cut short, the wrappers that carry the program's mark and the blocks that name the
// root's folder are seen by the status and taken back by an unregistration, and a registration
// with fewer commands removes the dropped wrappers of ours, never a file of the user's. A copy
// of a registered data root (cp -a) never takes the first root's registration for its own.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "shell/cli_settle.hpp"
#include "support/cli_block.hpp"
#include "support/cli_roots.hpp"
#include "support/invoke.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;

class CliFoundOnDiskTest : public test::CliRootsTest {
 protected:
  void SetUp() override {
    CliRootsTest::SetUp();
    add_other_root();
  }

  static Json status() { return test::invoke("get_cli_status").value(); }
  // A command of the data root `root`, in a process of its own.
  static Status in_root(const fs::path& root, const std::string& command,
                        const Json& payload = Json::object()) {
    return test::invoke_process(command, payload, {{"ZELMORVIN_ROOT", root.string()}});
  }

  const std::string user_ = "alias ll=ls\n";
  const std::string users_login_ = "export EDITOR=vi\n";
};

// Whatever became of cli.json (deleted, empty, cut short, not JSON at all, the home's record of
// the profiles deleted with it, or that record deleted alone), the status sees the wrappers of ours
// and the root's block, a registration with fewer commands takes the dropped wrapper away, and an
// unregistration takes back the root's block in every profile and its wrappers, leaving another
// root's as they are.
TEST_F(CliFoundOnDiskTest, TheRegistrationIsFoundFromTheDiskWhateverBecameOfItsRecord) {
  const fs::path record = root_ / "cli.json";
  const fs::path home_record = home_ / ".local/state/zelmorvin-velsario/shell-profiles.json";
  struct Case {
    const char* shape;
    std::function<void()> lose;
    std::string note = "";  // at the end of the answers that change the profiles
  };
  const Case cases[] = {
      {"deleted", [&] { fs::remove(record); }},
      {"empty", [&] { write_file(record, ""); }},
      {"cut short",
       [&] {
         const std::string whole = read_file(record);
         write_file(record, whole.substr(0, whole.size() / 2));
       }},
      {"not JSON", [&] { write_file(record, std::string("\x00\xff garbage", 10)); }},
      {"kept, the home's record of the profiles deleted", [&] { fs::remove(home_record); }},
      {"deleted with the home's record of the profiles",
       [&] {
         fs::remove(record);
         fs::remove(home_record);
       }},
      {"kept, a folder of the user's in place of the home's record",
       [&] {
         fs::remove_all(home_record);
         fs::create_directories(home_record / "kept");
       },
       "（shell 配置文件的记录 " + home_record.string() +
           " 无法读取，未做更改: Is a directory (os error 21)）"},
  };
  const fs::path bin = root_ / "bin";
  const std::string others = test::cli_block(other_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    for (const char* profile : {".bashrc", ".bash_profile", ".zshrc"}) fs::remove(home_ / profile);
    fs::remove_all(home_record);
    write_file(home_ / ".bashrc", user_);
    write_file(home_ / ".bash_profile", users_login_);
    ASSERT_TRUE(in_root(other_, "register_cli", registration({"zv"})));
    ASSERT_TRUE(test::invoke("register_cli", registration({"zv", "zvx"})));
    c.lose();

    EXPECT_EQ(status(), (Json{{"registeredCommands", {"zv", "zvx"}},
                              {"inPath", true},
                              {"binDir", bin.string()},
                              {"runsElsewhere", Json::array()}}));
    EXPECT_EQ(zv_in_a_new_shell(), served_by(root_));

    auto fewer = test::invoke("register_cli", registration({"zv"}));
    ASSERT_TRUE(fewer) << fewer.error();
    EXPECT_EQ(*fewer, "CLI 命令已注册: zv (已添加到 PATH) (已删除: " + (bin / "zvx").string() +
                          ")" + c.note);
    EXPECT_EQ(names_in(bin), std::set<std::string>{"zv"});
    c.lose();

    auto gone = test::invoke("unregister_cli");
    ASSERT_TRUE(gone) << gone.error();
    EXPECT_EQ(*gone, "CLI 命令已注销 (已删除: " + (bin / "zv").string() + ", " + bin.string() +
                         ")（已从 shell 配置文件中移除此数据目录的 PATH 配置: 已更改 " +
                         (home_ / ".zshrc").string() + "; 已更改 " +
                         (home_ / ".bash_profile").string() + "; 已更改 " +
                         (home_ / ".bashrc").string() + "）" + c.note);
    EXPECT_EQ(text_of(home_ / ".bashrc"), user_ + others);
    EXPECT_EQ(text_of(home_ / ".bash_profile"), users_login_ + others);
    EXPECT_EQ(text_of(home_ / ".zshrc"), others);
    EXPECT_FALSE(fs::exists(bin));
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(status(), (Json{{"registeredCommands", Json::array()},
                              {"inPath", false},
                              {"binDir", bin.string()},
                              {"runsElsewhere", Json::array()}}));
    EXPECT_EQ(zv_in_a_new_shell(), served_by(other_));
    auto again = test::invoke("unregister_cli");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "未找到 CLI 配置");

    ASSERT_TRUE(in_root(other_, "unregister_cli"));
    EXPECT_EQ(text_of(home_ / ".bashrc"), user_);
    EXPECT_EQ(text_of(home_ / ".bash_profile"), users_login_);
    // The profile made for the first block goes with the last: the home's record says so, or
    // where that is lost, the copy of it the roots keep in theirs.
    EXPECT_EQ(text_of(home_ / ".zshrc"), std::nullopt);
    // A record that could not be read stays as it was, with the user's file in it.
    EXPECT_EQ(fs::exists(home_record / "kept"), !c.note.empty());
  }
}

// A registration with fewer commands removes the dropped wrappers that carry the program's mark
// and nothing else: a script of the user's under a dropped command's name stays as the user wrote
// it (also one that holds the mark on another line than the wrapper's), with the record there
// or lost. An unregistration then leaves the wrapper folder with the user's files alone.
TEST_F(CliFoundOnDiskTest, ARegistrationWithFewerCommandsRemovesOnlyItsOwnWrappers) {
  const fs::path bin = root_ / "bin", record = root_ / "cli.json";
  const std::string mine = "#!/bin/sh\necho mine\n";
  const std::string mine_with_the_mark =
      "#!/bin/sh\necho mine\n# Zelmorvin CLI wrapper - managed by Zelmorvin Desktop\n";
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"the record kept", [] {}},
      {"the record deleted", [&] { fs::remove(record); }},
      {"the record cut short", [&] { write_file(record, "{\"commands\": [\"zv\""); }},
  };
  for (const auto& [shape, lose] : cases) {
    SCOPED_TRACE(shape);
    fs::remove_all(bin);
    ASSERT_TRUE(test::invoke("register_cli", registration({"zv", "zvx", "zvy", "zvz"}, false)));
    write_file(bin / "zvy", mine);
    write_file(bin / "zvz", mine_with_the_mark);
    write_file(bin / "tool", mine);
    lose();

    auto fewer = test::invoke("register_cli", registration({"zv"}, false));
    ASSERT_TRUE(fewer) << fewer.error();
    EXPECT_EQ(*fewer, "CLI 命令已注册: zv (已删除: " + (bin / "zvx").string() + ")");
    EXPECT_EQ(names_in(bin), (std::set<std::string>{"tool", "zv", "zvy", "zvz"}));
    EXPECT_EQ(read_file(bin / "zvy"), mine);
    EXPECT_EQ(read_file(bin / "zvz"), mine_with_the_mark);
    EXPECT_EQ(status()["registeredCommands"], Json({"zv"}));

    lose();
    auto gone = test::invoke("unregister_cli");
    ASSERT_TRUE(gone) << gone.error();
    EXPECT_TRUE(gone->get<std::string>().starts_with(
        "CLI 命令已注销 (已删除: " + (bin / "zv").string() + ") (已保留: " + bin.string() + ": "))
        << *gone;
    EXPECT_EQ(names_in(bin), (std::set<std::string>{"tool", "zvy", "zvz"}));
    EXPECT_EQ(read_file(bin / "zvy"), mine);
    EXPECT_EQ(read_file(bin / "zvz"), mine_with_the_mark);
  }
}

// A data root copied whole (cp -a) holds the first root's record and wrappers; whatever runs at
// the copy (an old-environment clean-up, a registration, an unregistration, a reset) leaves the
// first root's block, so the first root stays on PATH, and says when it changed a profile. Only
// once the first root is gone may the copy take its block's place.
TEST_F(CliFoundOnDiskTest, ACopiedRootNeverTakesTheFirstRootsRegistration) {
  const fs::path copy = base_ / "copy";
  const std::string firsts = test::cli_block(root_), copys = test::cli_block(copy);
  struct Case {
    const char* shape;
    std::function<void()> before_copy;  // at the first root, once registered
    std::function<void()> after_copy;
    std::string command;
    Json payload;
    std::string answer;
    std::string bashrc;  // afterwards
    bool first_on_path = true;
  };
  auto cleanup = [](bool venv) { return Json{{"cleanVenv", venv}, {"cleanRuntime", false}}; };
  // A registration there adds its block to both profiles.
  const std::string registered = "CLI 命令已注册: zv (已添加到 PATH)（shell 配置文件: 已更改 " +
                                 (home_ / ".zshrc").string() + "; 已更改 " +
                                 (home_ / ".bashrc").string() + "）";
  auto unregistered = "CLI 命令已注销 (已删除: " + (copy / "bin/zv").string() + ", " +
                      (copy / "bin").string() + ") (已保留: " + (root_ / "bin").string() +
                      ": 不是本程序的命令目录 " + (copy / "bin").string() + "，其中的内容未删除)";
  const Case cases[] = {
      {"an old-environment clean-up", [] {}, [] {}, "cleanup_old_environment", cleanup(false),
       "无需清理", user_ + firsts},
      {"a clean-up of its venv", [] {}, [] {}, "cleanup_old_environment", cleanup(true),
       "已清理: venv", user_ + firsts},
      {"a registration", [] {}, [] {}, "register_cli", registration({"zv"}), registered,
       user_ + firsts + copys},
      {"an unregistration", [] {}, [] {}, "unregister_cli", Json::object(), unregistered,
       user_ + firsts},
      {"a reset", [] {}, [] {}, "factory_reset", Json::object(),
       "已清理: workspaces, venv, bin, cli.json", user_ + firsts},
      {"a registration, the first root's record lost before the copy",
       [&] { fs::remove(root_ / "cli.json"); }, [] {}, "register_cli", registration({"zv"}),
       registered, user_ + firsts + copys},
      {"a registration once the first root is gone", [] {}, [&] { fs::remove_all(root_); },
       "register_cli", registration({"zv"}), registered, user_ + copys, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    for (const fs::path& p : {home_ / ".bashrc", home_ / ".zshrc"}) fs::remove(p);
    fs::remove_all(copy);
    make_python(root_);
    write_file(root_ / "workspaces/default/.env", "");
    write_file(home_ / ".bashrc", user_);
    ASSERT_TRUE(test::invoke("register_cli", registration({"zv"})));
    c.before_copy();
    auto copied = run_capture({.argv = {"cp", "-a", root_.string(), copy.string()}});
    ASSERT_TRUE(copied && copied->status.success());
    c.after_copy();
    {
      test::EnvVar at_copy("ZELMORVIN_ROOT", copy.string());
      // The reset as its command runs it, with no process of the machine's to stop.
      auto run = [&]() -> Result<Json> {
        if (c.command != "factory_reset") return test::invoke(c.command, c.payload);
        ZV_TRY(answer, factory_reset_with_cli([] { return size_t{0}; }));
        return Json(answer);
      };
      auto r = run();
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, c.answer);
    }
    EXPECT_EQ(text_of(home_ / ".bashrc"), c.bashrc);
    if (c.first_on_path) {
      // A new terminal runs the copy's command where the copy's block comes last.
      const Json elsewhere = c.bashrc.ends_with(copys)
                                 ? Json::array({{{"command", "zv"},
                                                 {"path", (copy / "bin/zv").string()},
                                                 {"root", copy.string()}}})
                                 : Json::array();
      EXPECT_EQ(status(), (Json{{"registeredCommands", {"zv"}},
                                {"inPath", true},
                                {"binDir", (root_ / "bin").string()},
                                {"runsElsewhere", elsewhere}}));
      // A block added after it comes first on PATH.
      if (c.bashrc == user_ + firsts) {
        EXPECT_EQ(zv_in_a_new_shell(), served_by(root_));
      }
    }
    // Each root takes back its own.
    for (const fs::path& root : {root_, copy}) {
      if (fs::exists(root)) (void)in_root(root, "unregister_cli");
    }
    EXPECT_EQ(text_of(home_ / ".bashrc"), user_);
  }
}

// A copy of a data root (cp -a) whose first root cannot be reached (its parent folder renamed,
// its drive not mounted: the folder it was mounted on is there, empty) leaves the first root's
// block, which is that root's again once it is back; so does a copy whose first root is there
// with its record, whatever its wrapper folder holds. Only a first root gone from a folder that
// is there is gone, and its block the copy's to take. The copy's status lists no command whose
// program it cannot reach.
TEST_F(CliFoundOnDiskTest, ACopiedRootLeavesTheBlockOfAFirstRootItCannotTellIsGone) {
  const fs::path copy = base_ / "copy";
  struct Case {
    const char* shape;
    fs::path first;
    std::function<void()> away;  // done to the first root once copied
    std::function<void()> back;  // none: it is gone for good
    bool listed_at_copy;         // the copy's wrapper runs
  };
  const Case cases[] = {
      {"its wrappers removed, its record there", base_ / "p/first",
       [&] { fs::remove(base_ / "p/first/bin/zv"); },
       [&] { ASSERT_TRUE(in_root(base_ / "p/first", "register_cli", registration({"zv"}))); },
       true},
      {"its parent folder renamed", base_ / "p/first",
       [&] { fs::rename(base_ / "p", base_ / "q"); }, [&] { fs::rename(base_ / "q", base_ / "p"); },
       false},
      {"its drive not mounted", base_ / "mnt/first",
       [&] { fs::rename(base_ / "mnt/first", base_ / "offline"); },
       [&] { fs::rename(base_ / "offline", base_ / "mnt/first"); }, false},
      {"deleted from a folder that holds other things", base_ / "p/first",
       [&] {
         write_file(base_ / "p/notes.txt", "notes");
         fs::remove_all(base_ / "p/first");
       },
       nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    fs::remove_all(copy);
    fs::remove_all(base_ / "p");
    fs::remove_all(base_ / "mnt");
    write_file(home_ / ".bashrc", user_);
    fs::remove(home_ / ".zshrc");
    make_python(c.first);
    ASSERT_TRUE(in_root(c.first, "register_cli", registration({"zv"})));
    auto copied = run_capture({.argv = {"cp", "-a", c.first.string(), copy.string()}});
    ASSERT_TRUE(copied && copied->status.success());
    c.away();
    {
      test::EnvVar at_copy("ZELMORVIN_ROOT", copy.string());
      EXPECT_EQ(status()["registeredCommands"], c.listed_at_copy ? Json({"zv"}) : Json::array());
      auto gone = test::invoke("unregister_cli");
      ASSERT_TRUE(gone) << gone.error();
      EXPECT_TRUE(gone->get<std::string>().starts_with(
          "CLI 命令已注销 (已删除: " + (copy / "bin/zv").string() + ", " + (copy / "bin").string() +
          ")"))
          << *gone;
    }
    if (!c.back) {
      EXPECT_EQ(text_of(home_ / ".bashrc"), user_);
      continue;
    }
    EXPECT_EQ(text_of(home_ / ".bashrc"), user_ + test::cli_block(c.first));
    c.back();
    EXPECT_EQ(zv_in_a_new_shell(), served_by(c.first));
    ASSERT_TRUE(in_root(c.first, "unregister_cli"));
    EXPECT_EQ(text_of(home_ / ".bashrc"), user_);
  }
}

}  // namespace
}  // namespace zv::shell
