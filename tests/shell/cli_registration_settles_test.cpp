// The command-line registration after the program's own operations: every way it can be left
// behind (a move, a reset, a registration without PATH, an unregistration, a second data root)
// leaves either a registration that works from the root in use, or none, and the status says
// which; the user's profiles end byte for byte as they were once the last block goes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "core/text.hpp"
#include "data/contained_path.hpp"
#include "data/file_lock.hpp"
#include "data/paths.hpp"
#include "shell/cli_settle.hpp"
#include "shell/start_notice.hpp"
#include "shell/startup_backend.hpp"
#include "support/cli_block.hpp"
#include "support/cli_roots.hpp"
#include "support/interrupted_move.hpp"
#include "support/invoke.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;

class CliSettlesTest : public test::CliRootsTest {
 protected:
  void SetUp() override {
    CliRootsTest::SetUp();
    // The default root, which a move may leave and come back to.
    root_var_.reset();
    home_root_ = home_ / ".zelmorvin";
    moved_ = base_ / "moved";
    third_ = base_ / "third";
    other_ = base_ / "other";
    for (const fs::path& root : {home_root_, other_}) make_python(root);
    write_file(home_ / ".bashrc", user_);
    home_record_ = home_ / ".local/state/zelmorvin-velsario/shell-profiles.json";
  }

  static Status step(const std::string& command, const Json& payload = Json::object()) {
    auto r = test::invoke(command, payload);
    if (!r) return fail(command + ": " + r.error());
    return {};
  }
  static Status registration(bool add_to_path) {
    return step("register_cli", CliRootsTest::registration({"zv"}, add_to_path));
  }
  static Status move_to(const std::optional<fs::path>& path) {
    return step("set_custom_root_dir",
                {{"path", path ? Json(path->string()) : Json(nullptr)}, {"migrate", true}});
  }
  // A command of the other data root, in a process of its own.
  Status in_other(const std::string& command, const Json& payload = Json::object()) const {
    return test::invoke_process(command, payload, {{"ZELMORVIN_ROOT", other_.string()}});
  }

  fs::path home_root_, moved_, third_;
  fs::path home_record_;  // the home's record of what registrations wrote into the profiles
  const std::string user_ = "alias ll=ls";  // no final line break
};

TEST_F(CliSettlesTest, EveryWayTheRegistrationIsLeftBehindLeavesItWorkingOrGone) {
  struct Case {
    const char* shape;
    std::function<Status()> steps;
    std::optional<fs::path> works_from;  // the root whose registration works at the end
  };
  auto all = [](std::vector<std::function<Status()>> steps) {
    return [steps = std::move(steps)]() -> Status {
      for (const auto& s : steps) ZV_CHECK(s());
      return {};
    };
  };
  auto reg = [](bool path) { return [=] { return registration(path); }; };
  auto reg_as = [](std::vector<std::string> names) {
    return [=] { return step("register_cli", {{"commands", names}, {"addToPath", true}}); };
  };
  auto unreg = [] { return step("unregister_cli"); };
  auto step_of = [](const char* command, Json payload) {
    return [=] { return step(command, payload); };
  };
  // The record of the registration deleted by hand (or cut short) at the root in use.
  auto lose_record = [] {
    return []() -> Status {
      std::error_code ec;
      fs::remove(data::zelmorvin_root_dir() / "cli.json", ec);
      return {};
    };
  };
  // The home's record of the profiles deleted, garbled or made a folder in its place.
  auto lose_home_record = [this](const std::string& how = "deleted") {
    return [this, how]() -> Status {
      fs::remove(home_record_);
      if (how == "garbled") write_file(home_record_, std::string("{\"lineBreaks\x00\xff", 15));
      if (how == "a folder") fs::create_directories(home_record_ / "kept");
      return {};
    };
  };
  // The reset as its command runs it, with no process of the machine's to stop.
  auto reset = []() -> Status {
    auto r = factory_reset_with_cli([] { return size_t{0}; });
    if (!r) return fail("factory_reset: " + r.error());
    return {};
  };
  auto other = [this](const char* command, bool path = true) {
    return [=, this] {
      return in_other(command, std::string(command) == "register_cli"
                                   ? Json{{"commands", {"zv"}}, {"addToPath", path}}
                                   : Json::object());
    };
  };
  auto move = [this](bool home) {
    return [=, this] { return move_to(home ? std::nullopt : std::optional(moved_)); };
  };
  // A move to `moved_` killed once it was recorded, left unsettled.
  auto killed_once_recorded = [this] {
    return [this] {
      test::interrupted_move(moved_, "recorded");
      return Status{};
    };
  };
  // A move to `moved_` killed once it was recorded, then (the record of the registration lost
  // at `moved_` where `lost`) a move on to `third_`.
  auto killed_then_moved_on = [this, lose_record](bool lost = false) {
    return [this, lost, lose_record]() -> Status {
      test::interrupted_move(moved_, "recorded");
      if (lost) ZV_CHECK(lose_record()());
      return move_to(third_);
    };
  };
  // A move to `moved_` killed once it was recorded, then settled by a clean-up that removes
  // nothing of its own.
  auto killed_then_cleaned_up = [this] {
    return [this]() -> Status {
      test::interrupted_move(moved_, "recorded");
      return step("cleanup_old_environment", {{"cleanVenv", false}, {"cleanRuntime", false}});
    };
  };
  // The same, settled by the program's next start.
  auto killed_then_started = [this] {
    return [this]() -> Status {
      test::interrupted_move(moved_, "recorded");
      startup_reconcile();
      // Told to the window; not this case's to read.
      (void)take_start_notice();
      return {};
    };
  };
  // The same, settled by a reset.
  auto killed_then_reset = [this, reset, lose_record](bool lost = false) {
    return [this, reset, lost, lose_record]() -> Status {
      test::interrupted_move(moved_, "recorded");
      if (lost) ZV_CHECK(lose_record()());
      return reset();
    };
  };
  const Case cases[] = {
      {"registered", all({reg(true)}), home_root_},
      {"unregistered", all({reg(true), unreg}), std::nullopt},
      {"registered again without PATH", all({reg(true), reg(false)}), std::nullopt},
      {"registered again with fewer commands", all({reg_as({"zv", "zvx"}), reg(true)}), home_root_},
      {"moved to another folder", all({reg(true), move(false)}), moved_},
      {"moved there and back", all({move(false), reg(true), move(true)}), home_root_},
      {"moved on after a move killed once recorded", all({reg(true), killed_then_moved_on()}),
       third_},
      {"cleaned up after a move killed once recorded", all({reg(true), killed_then_cleaned_up()}),
       moved_},
      {"started after a move killed once recorded", all({reg(true), killed_then_started()}),
       moved_},
      {"started after a move killed once recorded, its record lost",
       all({reg(true), lose_record(), killed_then_started()}), moved_},
      {"reset", all({reg(true), reset}), std::nullopt},
      {"reset after another root's block",
       all({other("register_cli"), reg(true), reset, other("unregister_cli")}), std::nullopt},
      {"two roots, this one last",
       all({reg(true), other("register_cli"), other("unregister_cli"), unreg}), std::nullopt},
      {"two roots, the other last",
       all({reg(true), other("register_cli"), unreg, other("unregister_cli")}), std::nullopt},
      {"two roots, the other without PATH last",
       all({reg(true), other("register_cli"), unreg, other("register_cli", false)}), std::nullopt},
      {"registered, its record lost", all({reg(true), lose_record()}), home_root_},
      {"registered again with fewer commands, its record lost",
       all({reg_as({"zv", "zvx"}), lose_record(), reg(true)}), home_root_},
      {"unregistered, its record lost", all({reg(true), lose_record(), unreg}), std::nullopt},
      {"moved with its record lost", all({reg(true), lose_record(), move(false)}), moved_},
      {"moved with only its block left",
       all({reg(true), lose_record(),
            [this] {
              fs::remove_all(home_root_ / "bin");
              return Status{};
            },
            move(false)}),
       std::nullopt},
      {"moved there and back, its record lost there",
       all({move(false), reg(true), lose_record(), move(true)}), home_root_},
      {"moved there, its record lost, then unregistered",
       all({reg(true), lose_record(), move(false), lose_record(), unreg}), std::nullopt},
      {"cleaned up after a move killed once recorded, its record lost",
       all({reg(true), lose_record(), killed_then_cleaned_up()}), moved_},
      {"registered again after a move killed once recorded, then cleaned up",
       all({reg(true),
            [this] {
              test::interrupted_move(moved_, "recorded");
              return registration(true);
            },
            step_of("cleanup_old_environment", {{"cleanVenv", false}, {"cleanRuntime", false}})}),
       moved_},
      {"reset after a move killed once recorded", all({reg(true), killed_then_reset()}),
       std::nullopt},
      {"reset after a move killed once recorded, its record lost",
       all({reg(true), lose_record(), killed_then_reset()}), std::nullopt},
      {"moved on after a move killed once recorded, its record lost where it was killed",
       all({reg(true), killed_then_moved_on(true)}), third_},
      {"reset after a move killed once recorded, its record lost where it was killed",
       all({reg(true), killed_then_reset(true)}), std::nullopt},
      {"moved there and back after a move killed once recorded, its record lost where it was "
       "killed",
       all({reg(true),
            [this, lose_record]() -> Status {
              test::interrupted_move(moved_, "recorded");
              ZV_CHECK(lose_record()());
              return move_to(std::nullopt);
            }}),
       home_root_},
      {"reset after another root's block, its record lost",
       all({other("register_cli"), reg(true), lose_record(), reset, other("unregister_cli")}),
       std::nullopt},
      {"registered, the home's record deleted", all({reg(true), lose_home_record()}), home_root_},
      {"registered, the home's record garbled", all({reg(true), lose_home_record("garbled")}),
       home_root_},
      {"registered, a folder in place of the home's record",
       all({reg(true), lose_home_record("a folder")}), home_root_},
      {"unregistered, a folder in place of the home's record",
       all({reg(true), lose_home_record("a folder"), unreg}), std::nullopt},
      {"reset, a folder in place of the home's record",
       all({reg(true), lose_home_record("a folder"), reset}), std::nullopt},
      {"moved, then the home's record deleted", all({reg(true), move(false), lose_home_record()}),
       moved_},
      {"two roots, the home's record deleted, the other last",
       all({reg(true), other("register_cli"), lose_home_record(), unreg, other("unregister_cli")}),
       std::nullopt},
      {"unregistered before a move killed once recorded is settled",
       all({reg(true), killed_once_recorded(), unreg}), std::nullopt},
      {"unregistered before a move killed once recorded is settled, its record lost",
       all({reg(true), killed_once_recorded(), lose_record(), unreg}), std::nullopt},
      {"reset after a move killed once recorded, its wrappers gone from the new root",
       all({reg(true), killed_once_recorded(),
            [this] {
              fs::remove_all(moved_ / "bin");
              return Status{};
            },
            reset}),
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    Status done = c.steps();
    ASSERT_TRUE(done) << done.error();
    auto status = test::invoke("get_cli_status");
    ASSERT_TRUE(status);
    if (c.works_from) {
      const fs::path bin = *c.works_from / "bin";
      EXPECT_EQ(text_of(home_ / ".bashrc"), user_ + "\n" + test::cli_block(*c.works_from));
      EXPECT_EQ(text_of(home_ / ".zshrc"), test::cli_block(*c.works_from));
      EXPECT_EQ(*status, (Json{{"registeredCommands", {"zv"}},
                               {"inPath", true},
                               {"binDir", bin.string()},
                               {"runsElsewhere", Json::array()}}));
      EXPECT_EQ(zv_in_a_new_shell(), served_by(*c.works_from));
    } else {
      EXPECT_EQ(text_of(home_ / ".bashrc"), user_);
      EXPECT_EQ(text_of(home_ / ".zshrc"), std::nullopt);
      EXPECT_EQ((*status)["inPath"], false);
      EXPECT_EQ(zv_in_a_new_shell(), "not found\n");
    }
    // Whatever stays is taken back whole, its record there or not, and an unregistration says
    // done only then; with nothing left it finds none.
    auto unregistered = test::invoke("unregister_cli");
    if (!unregistered) {
      EXPECT_EQ(unregistered.error(), "未找到 CLI 配置");
    }
    EXPECT_EQ(text_of(home_ / ".bashrc"), user_);
    EXPECT_EQ(text_of(home_ / ".zshrc"), std::nullopt);
    EXPECT_FALSE(fs::exists(data::zelmorvin_root_dir() / "bin")) << "a wrapper stays";
    // The next case starts at the default root, with nothing registered.
    fs::remove_all(home_record_);
    if (fs::exists(other_ / "cli.json")) {
      ASSERT_TRUE(in_other("unregister_cli"));
    }
    if (!data::same_path(data::zelmorvin_root_dir(), home_root_)) {
      Status home = move_to(std::nullopt);
      ASSERT_TRUE(home) << home.error();
    }
    make_python(home_root_);
    make_python(other_);
  }
}

// A move whose registration cannot be made again at the new root (a profile refuses the block)
// says so in its answer, and the status tells the truth: the wrappers in the new root's folder
// run the old root's interpreter, which the move removed, and the block names a folder that is
// gone, so no command runs and nothing is on PATH. Once the profile takes
// a change, a registration, an unregistration or a reset at the new root takes the old root's block
// away, also where the registration's record was lost before the move (the move records the folder
// its block names).
TEST_F(CliSettlesTest, AMoveThatCannotRegisterAgainSaysSo) {
  struct Case {
    const char* shape;
    bool record_lost;
    std::function<Status()> then;
    bool registered;                 // at the end
    bool record_lost_after = false;  // at the new root, once the move is done: nothing names
                                     // the old root's block then, and no live root holds it
  };
  auto reset = []() -> Status {
    auto r = factory_reset_with_cli([] { return size_t{0}; });
    if (!r) return fail("factory_reset: " + r.error());
    return {};
  };
  const Case cases[] = {
      {"registered again", false, [] { return registration(true); }, true},
      {"registered again, its record lost before the move", true, [] { return registration(true); },
       true},
      {"unregistered, its record lost before the move", true, [] { return step("unregister_cli"); },
       false},
      {"reset, its record lost before the move", true, reset, false},
      {"registered again, its record lost after the move too", true,
       [] { return registration(true); }, true, true},
      {"unregistered, its record lost after the move", false, [] { return step("unregister_cli"); },
       false, true},
      {"reset, its record lost after the move", false, reset, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    make_python(home_root_);
    ASSERT_TRUE(registration(true));
    if (c.record_lost) fs::remove(home_root_ / "cli.json");
    fs::create_hard_link(home_ / ".bashrc", base_ / "bashrc-copy");
    const std::string profile = read_file(home_ / ".bashrc");
    auto moved =
        test::invoke("set_custom_root_dir", {{"path", moved_.string()}, {"migrate", true}});
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(
        (*moved)["kept"],
        Json::array({{{"path", (moved_ / "bin").string()},
                      {"reason", "命令行注册需要重新进行: 写入 " + (home_ / ".bashrc").string() +
                                     " 失败: refusing to replace a file that has other names "
                                     "(hard links)（可取消勾选“添加到 PATH”后重新注册，不会改动 "
                                     "shell 配置文件）"}}}));
    EXPECT_EQ(read_file(home_ / ".bashrc"), profile);
    // The wrappers are here, running what is gone, and the folder the record names is gone.
    auto status = test::invoke("get_cli_status");
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (Json{{"registeredCommands", Json::array()},
                             {"inPath", false},
                             {"binDir", (moved_ / "bin").string()},
                             {"runsElsewhere", Json::array()}}));
    EXPECT_EQ(zv_in_a_new_shell(), "not found\n");

    fs::remove(base_ / "bashrc-copy");
    if (c.record_lost_after) fs::remove(moved_ / "cli.json");
    Status then = c.then();
    ASSERT_TRUE(then) << then.error();
    if (c.registered) {
      EXPECT_EQ(read_file(home_ / ".bashrc"), user_ + "\n" + test::cli_block(moved_));
      EXPECT_EQ(zv_in_a_new_shell(), served_by(moved_));
      ASSERT_TRUE(step("unregister_cli"));
    }
    EXPECT_EQ(text_of(home_ / ".bashrc"), user_);
    EXPECT_EQ(text_of(home_ / ".zshrc"), std::nullopt);
    ASSERT_TRUE(move_to(std::nullopt));
  }
}

// An old-environment clean-up that settles a move killed once recorded makes the registration
// the move brought along again, and says which profiles that changed; one with nothing to settle
// changes none.
TEST_F(CliSettlesTest, ACleanUpThatRegistersAgainSaysWhichProfilesItChanged) {
  const Json nothing = {{"cleanVenv", false}, {"cleanRuntime", false}};
  ASSERT_TRUE(registration(true));
  const std::string profile = read_file(home_ / ".bashrc");
  auto idle = test::invoke("cleanup_old_environment", nothing);
  ASSERT_TRUE(idle) << idle.error();
  EXPECT_EQ(*idle, "无需清理");
  EXPECT_EQ(read_file(home_ / ".bashrc"), profile);

  test::interrupted_move(moved_, "recorded");
  auto settled = test::invoke("cleanup_old_environment", nothing);
  ASSERT_TRUE(settled) << settled.error();
  EXPECT_EQ(*settled, "无需清理 (命令行注册已在此数据目录重新进行，shell 配置文件: 已更改 " +
                          (home_ / ".zshrc").string() + "; 已更改 " + (home_ / ".bashrc").string() +
                          ")");
  EXPECT_EQ(read_file(home_ / ".bashrc"), user_ + "\n" + test::cli_block(moved_));
  EXPECT_EQ(zv_in_a_new_shell(), served_by(moved_));
}

// A change of the data root to the root in use, under any spelling of it, changes nothing and
// says so in the check's words, moving or not: no record of another spelling, no registration made
// again (the user's lines after the block stay after it, a copy of a wrapper under another name is
// no registered command), nothing copied or removed. So does clearing the record while the default
// root is in use.
TEST_F(CliSettlesTest, AChangeToTheRootInUseUnderAnySpellingChangesNothing) {
  fs::create_directories(base_ / "links");
  fs::create_directory_symlink(home_root_, base_ / "links/default");
  fs::create_directory_symlink(moved_, base_ / "links/moved");
  struct Case {
    bool on_custom_root;
    std::optional<std::string> path;  // none: the record cleared
  };
  const std::string h = home_.string(), d = home_root_.string(), m = moved_.string();
  const Case cases[] = {
      {false, d},
      {false, d + "/"},
      {false, d + "/./"},
      {false, h + "//.zelmorvin"},
      {false, h + "/./.zelmorvin//"},
      {false, d + "/../.zelmorvin"},
      {false, (base_ / "links/default").string()},
      {false, std::nullopt},
      {false, "   "},
      {true, m},
      {true, m + "/"},
      {true, m + "//"},
      {true, m + "/./"},
      {true, m + "/../moved"},
      {true, (base_ / "links/moved").string()},
  };
  const fs::path profiles[] = {home_ / ".bashrc", home_ / ".zshrc"};
  for (const bool migrate : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE((c.path ? "\"" + *c.path + "\"" : std::string("none")) +
                   (c.on_custom_root ? " on the custom root" : " on the default root") +
                   (migrate ? ", moving" : ", recording"));
      if (c.on_custom_root) {
        ASSERT_TRUE(move_to(moved_));
      }
      ASSERT_TRUE(registration(true));
      const fs::path root = data::zelmorvin_root_dir();
      ASSERT_EQ(root, c.on_custom_root ? moved_ : home_root_);
      // The user's lines after the block, and a copy of a wrapper under another name.
      for (const fs::path& profile : profiles)
        write_file(profile, read_file(profile) + "\nexport MINE=1\n");
      fs::copy_file(root / "bin/zv", root / "bin/zv-copy", fs::copy_options::overwrite_existing);
      auto files = [&] {
        std::map<std::string, std::string> out;
        for (const fs::path& p : {profiles[0], profiles[1], home_root_ / "root_config.json",
                                  home_root_ / "custom_root.txt", root / "cli.json"}) {
          out[p.string()] = fs::exists(p) ? read_file(p) : "<none>";
        }
        for (const auto& e : fs::directory_iterator(root / "bin"))
          out[e.path().string()] = read_file(e.path());
        return out;
      };
      const auto before = files();

      if (c.path && !trim_unicode(*c.path).empty()) {
        auto checked = test::invoke("preflight_migrate_root", {{"targetPath", *c.path}});
        ASSERT_TRUE(checked) << checked.error();
        EXPECT_EQ((*checked)["reason"], "目标路径与当前路径相同");
        EXPECT_EQ((*checked)["canMigrate"], false);
      }
      auto changed =
          test::invoke("set_custom_root_dir",
                       {{"path", c.path ? Json(*c.path) : Json(nullptr)}, {"migrate", migrate}});
      ASSERT_FALSE(changed) << changed->dump();
      EXPECT_EQ(changed.error(), "目标路径与当前路径相同");
      EXPECT_EQ(files(), before);
      EXPECT_EQ(data::zelmorvin_root_dir(), root);
      EXPECT_EQ(zv_in_a_new_shell(), served_by(root));

      fs::remove(root / "bin/zv-copy");
      ASSERT_TRUE(step("unregister_cli"));
      for (const fs::path& profile : profiles) write_file(profile, user_);
      if (c.on_custom_root) {
        ASSERT_TRUE(move_to(std::nullopt));
      }
    }
  }
}

// A move names the profiles its registration changed when it was made again at the new root;
// one whose registration changed none says nothing of it.
TEST_F(CliSettlesTest, AMoveNamesTheProfilesItsRegistrationChanged) {
  const std::pair<bool, Json> cases[] = {
      {true, "命令行注册已在此数据目录重新进行，shell 配置文件: 已更改 " +
                 (home_ / ".zshrc").string() + "; 已更改 " + (home_ / ".bashrc").string()},
      {false, Json()},
  };
  for (const auto& [add_to_path, said] : cases) {
    SCOPED_TRACE(add_to_path ? "with PATH" : "without PATH");
    make_python(home_root_);
    ASSERT_TRUE(registration(add_to_path));
    auto moved =
        test::invoke("set_custom_root_dir", {{"path", moved_.string()}, {"migrate", true}});
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->value("registration", Json()), said);
    EXPECT_EQ((*moved)["kept"], Json::array());
    ASSERT_TRUE(step("unregister_cli"));
    ASSERT_TRUE(move_to(std::nullopt));
  }
}

// The program's start that settles a move killed once recorded makes the registration the move
// brought along again, as the move would have, and the window is told what the settling did, once:
// the first read of the platform information carries it.
TEST_F(CliSettlesTest, TheStartThatSettlesAMoveRegistersAgainAndTellsTheWindow) {
  ASSERT_TRUE(registration(true));
  test::interrupted_move(moved_, "recorded");
  startup_reconcile();
  EXPECT_EQ(zv_in_a_new_shell(), served_by(moved_));
  auto info = test::invoke("get_platform_info");
  ASSERT_TRUE(info) << info.error();
  const Json notice = info->value("startNotice", Json());
  ASSERT_TRUE(notice.is_object()) << info->dump();
  EXPECT_EQ(notice["failed"], false);
  const std::string text = notice["text"];
  for (const fs::path& gone : {home_root_ / "venv", home_root_ / "bin", home_root_ / "cli.json"}) {
    EXPECT_NE(text.find(gone.string()), std::string::npos) << text;
  }
  EXPECT_TRUE(text.starts_with("已处理上次未完成的数据目录迁移")) << text;
  EXPECT_TRUE(text.ends_with("(命令行注册已在此数据目录重新进行，shell 配置文件: 已更改 " +
                             (home_ / ".zshrc").string() + "; 已更改 " +
                             (home_ / ".bashrc").string() + ")"))
      << text;
  EXPECT_FALSE(test::invoke("get_platform_info")->contains("startNotice"));
}

// A reset that took the registration back names what it removed, also where the record of it was
// lost: it never answers that there was nothing to clean.
TEST_F(CliSettlesTest, AResetNamesTheRegistrationItTookBack) {
  const std::string profiles = " (已从 shell 配置文件中移除此数据目录的 PATH 配置: 已删除 " +
                               (home_ / ".zshrc").string() + "; 已更改 " +
                               (home_ / ".bashrc").string() + ")";
  auto lose_record = [this] { fs::remove(home_root_ / "cli.json"); };
  struct Case {
    const char* shape;
    bool add_to_path;
    std::function<void()> after;
    std::string answer;
  };
  const Case cases[] = {
      {"registered", true, [] {}, "已清理: venv, bin, cli.json" + profiles},
      {"registered, its record lost", true, lose_record, "已清理: venv, bin" + profiles},
      {"only its block left", true,
       [&] {
         lose_record();
         fs::remove_all(home_root_ / "bin");
         fs::remove_all(home_root_ / "venv");
       },
       "已清理" + profiles},
      {"registered without PATH", false, [] {}, "已清理: venv, bin, cli.json"},
      {"a folder in place of the home's record", true,
       [this] {
         fs::remove(home_record_);
         fs::create_directories(home_record_ / "kept");
       },
       "已清理: venv, bin, cli.json" + profiles.substr(0, profiles.size() - 1) +
           "（shell 配置文件的记录 " + home_record_.string() +
           " 无法读取，未做更改: Is a directory (os error 21)）)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    make_python(home_root_);
    ASSERT_TRUE(registration(c.add_to_path));
    c.after();
    auto reset = factory_reset_with_cli([] { return size_t{0}; });
    ASSERT_TRUE(reset) << reset.error();
    EXPECT_EQ(*reset, c.answer);
    EXPECT_EQ(text_of(home_ / ".bashrc"), user_);
    EXPECT_EQ(text_of(home_ / ".zshrc"), std::nullopt);
    EXPECT_EQ(*factory_reset_with_cli([] { return size_t{0}; }), "无需清理（已是初始状态）");
    // The user's files in the folder stay.
    EXPECT_EQ(fs::exists(home_record_ / "kept"), fs::is_directory(home_record_));
    fs::remove_all(home_record_);
  }
}

// A reset that cannot hold the root (a move has its turn) removes nothing, the registration
// included: it is taken back only once the reset is sure to run.
TEST_F(CliSettlesTest, AResetThatCannotStartLeavesTheRegistration) {
  ASSERT_TRUE(registration(true));
  const std::string profile = read_file(home_ / ".bashrc");
  auto turn =
      data::FileLock::acquire_within(data::root_config_path(), data::FileLock::Mode::Exclusive, {});
  ASSERT_TRUE(turn && *turn);
  auto reset = factory_reset_with_cli([] { return size_t{0}; });
  ASSERT_FALSE(reset);
  EXPECT_EQ(read_file(home_ / ".bashrc"), profile);
  EXPECT_TRUE(fs::exists(home_root_ / "cli.json"));
  turn->reset();
  EXPECT_EQ(zv_in_a_new_shell(), served_by(home_root_));
}

}  // namespace
}  // namespace zv::shell
