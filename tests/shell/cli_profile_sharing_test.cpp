// A shell profile is shared: with the user and other programs, who change it while a
// registration runs, and with every data root, each of which has a block of its own there. A
// change that lands before the rename is kept, each root edits and counts only its own block,
// the roots take turns on the user's lock, and a file of the program's is never taken for a
// profile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "shell/cli_wrappers.hpp"
#include "shell/profile_file.hpp"
#include "support/cli_block.hpp"
#include "support/invoke.hpp"
#include "support/lock_waiters.hpp"
#include "support/shipped_server.hpp"
#include "support/wait_until.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;

using Text = std::optional<std::string>;

class CliProfileSharingTest : public test::ShippedServerTest {
 protected:
  void SetUp() override {
    ShippedServerTest::SetUp();
    other_ = base_ / "other";
    for (const fs::path& root : {root_, other_}) {
      write_file(root / "venv/bin/python", "#!/bin/sh\n");
      fs::permissions(root / "venv/bin/python", fs::perms::owner_all);
    }
  }
  void TearDown() override {
    set_profile_swap_hook(nullptr);
    ShippedServerTest::TearDown();
  }

  // What `profile` holds; none when it is not there.
  static Text text_of(const fs::path& profile) {
    if (!fs::exists(fs::symlink_status(profile))) return std::nullopt;
    return read_file(profile);
  }
  static void put(const fs::path& profile, const Text& text) {
    fs::remove(profile);
    if (text) write_file(profile, *text);
  }
  static void append(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::app) << text;
  }

  // A command for the other data root, in a process of its own.
  SpawnOptions for_other(const std::string& command, const Json& payload) const {
    SpawnOptions o{.argv = {ZV_INVOKE_PATH, command, payload.dump()}};
    o.set_env("ZELMORVIN_ROOT", other_.string());
    return o;
  }
  Status in_other(const std::string& command, const Json& payload = Json::object()) const {
    auto ran = run_capture(for_other(command, payload));
    if (!ran) return fail(ran.error());
    if (!ran->status.success()) return fail(ran->err);
    return {};
  }
  bool other_in_path() const {
    auto ran = run_capture(for_other("get_cli_status", Json::object()));
    auto status = parse_json(ran ? ran->out : "");
    return status && (*status)["inPath"] == true;
  }
  static bool in_path() { return (*test::invoke("get_cli_status"))["inPath"] == true; }

  Json registration(bool add_to_path = true) const {
    return {{"commands", {"zv"}}, {"addToPath", add_to_path}};
  }

  fs::path other_;  // a second data root
  const std::string user_ = "alias ll=ls\n";
  // What a refused profile's answer ends with.
  const std::string way_on_ = "（可取消勾选“添加到 PATH”后重新注册，不会改动 shell 配置文件）";
};

// Registering one root keeps another root's block, an unregistration takes only its own root's
// away, and each root's status answers from its own block: a root that did not add one is not
// on PATH because another root's block is there.
TEST_F(CliProfileSharingTest, EachDataRootEditsAndCountsOnlyItsOwnBlock) {
  const fs::path bashrc = home_ / ".bashrc", zshrc = home_ / ".zshrc";
  const std::string ours = test::cli_block(root_), others = test::cli_block(other_);
  put(bashrc, user_);

  ASSERT_TRUE(test::invoke("register_cli", registration()));
  ASSERT_TRUE(in_other("register_cli", registration()));
  EXPECT_EQ(text_of(bashrc), user_ + ours + others);
  EXPECT_EQ(text_of(zshrc), ours + others);
  EXPECT_TRUE(in_path());
  EXPECT_TRUE(other_in_path());

  ASSERT_TRUE(in_other("unregister_cli"));
  EXPECT_EQ(text_of(bashrc), user_ + ours);
  EXPECT_EQ(text_of(zshrc), ours);
  EXPECT_TRUE(in_path());
  ASSERT_TRUE(in_other("register_cli", registration(false)));
  EXPECT_FALSE(other_in_path());

  ASSERT_TRUE(test::invoke("unregister_cli"));
  EXPECT_EQ(text_of(bashrc), user_);
  EXPECT_EQ(text_of(zshrc), std::nullopt);
  ASSERT_TRUE(in_other("unregister_cli"));
  EXPECT_EQ(text_of(bashrc), user_);
}

// A block an earlier version wrote has no root in its start marker's line: it is this root's
// when its PATH line names this root's folder (as it was quoted then, or before), and is
// replaced and taken away as this root's; any other is another root's and stays byte for byte.
// So is a block for the folder this root's cli.json records from before the root moved, or
// under another spelling of this root: a new registration replaces it.
TEST_F(CliProfileSharingTest, BlocksOfEarlierRegistrationsAreToldApartByTheirFolder) {
  auto earlier = [](const fs::path& root, bool double_quoted) {
    const std::string bin = (root / "bin").string();
    return "# >>> zelmorvin cli >>>\nexport PATH=" +
           (double_quoted ? "\"" + bin + ":$PATH\"" : "'" + bin + ":'\"$PATH\"") +
           "\n# <<< zelmorvin cli <<<\n";
  };
  const fs::path moved = base_ / "moved";
  // The other root is live: its wrapper folder is there. Of two roots that are there without
  // one, the one with no record left is no live root's (a move left it), and its block goes; the
  // one with a record left keeps its block for that record.
  fs::create_directories(other_ / "bin");
  const fs::path left = base_ / "left", recorded_there = base_ / "recorded-there";
  fs::create_directories(left);
  write_file(recorded_there / "cli.json", "{}");
  struct Case {
    const char* shape;
    std::string before;
    std::string stays;  // what is left of it once this root's block is added and taken away
    std::optional<fs::path> recorded = {};  // the root cli.json records, when it has one
  };
  const Case cases[] = {
      {"this root's", user_ + earlier(root_, false), user_},
      {"this root's, double-quoted", user_ + earlier(root_, true), user_},
      {"this root's above the user's lines", earlier(root_, false) + user_, user_},
      {"another root's", user_ + earlier(other_, false), user_ + earlier(other_, false)},
      {"another root's, double-quoted", user_ + earlier(other_, true),
       user_ + earlier(other_, true)},
      {"another root's, marked", user_ + test::cli_block(other_), user_ + test::cli_block(other_)},
      {"recorded before a move", user_ + test::cli_block(moved), user_, moved},
      {"recorded before a move, by an earlier version", user_ + earlier(moved, false), user_,
       moved},
      {"recorded under another spelling", user_ + test::cli_block(root_ / "."), user_, root_ / "."},
      {"as if recorded before a move", user_ + test::cli_block(moved),
       user_ + test::cli_block(moved)},
      {"of a root its folder is gone from", user_ + test::cli_block(left), user_},
      {"of a root its folder is gone from, by an earlier version", user_ + earlier(left, true),
       user_},
      {"of a root its folder is gone from, its record left",
       user_ + test::cli_block(recorded_there), user_ + test::cli_block(recorded_there)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    put(home_ / ".bashrc", c.before);
    if (c.recorded) {
      write_file(root_ / "cli.json", Json({{"commands", {"zv"}},
                                           {"addToPath", true},
                                           {"binDir", (*c.recorded / "bin").string()},
                                           {"installedAt", "1"}})
                                         .dump());
    }
    ASSERT_TRUE(test::invoke("register_cli", registration()));
    EXPECT_EQ(text_of(home_ / ".bashrc"), c.stays + test::cli_block(root_));
    ASSERT_TRUE(test::invoke("unregister_cli"));
    EXPECT_EQ(text_of(home_ / ".bashrc"), c.stays);
  }
}

// A cli.json whose binDir names another data root's folder (edited by hand, or copied from there)
// names that root's block, not this root's: registering and unregistering this root keep it and
// edit this root's own block, and the status answers from this root's folder and block. A name
// that is no wrapper's names no file there.
TEST_F(CliProfileSharingTest, ARecordNamingAnotherRootsFolderLeavesThatRootsBlock) {
  const fs::path bashrc = home_ / ".bashrc";
  const std::string ours = test::cli_block(root_), others = test::cli_block(other_);
  fs::create_directory_symlink(other_, base_ / "to-other");
  const std::pair<const char*, std::string> cases[] = {
      {"the other root's folder", (other_ / "bin").string()},
      {"the same through a link", (base_ / "to-other/bin").string()},
      {"a relative path to it", "../other/bin"},
  };
  auto edit_record = [&](const std::string& bin_dir) {
    auto record = parse_json(read_file(root_ / "cli.json"));
    ASSERT_TRUE(record);
    (*record)["binDir"] = bin_dir;
    (*record)["commands"] = {"zv", "../other/bin/zv", "/"};
    write_file(root_ / "cli.json", record->dump());
  };
  for (const auto& [shape, bin_dir] : cases) {
    SCOPED_TRACE(shape);
    put(bashrc, user_);
    ASSERT_TRUE(test::invoke("register_cli", registration()));
    ASSERT_TRUE(in_other("register_cli", registration()));
    fs::remove(root_ / "bin/zv");

    edit_record(bin_dir);
    auto status = test::invoke("get_cli_status");
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (Json{{"registeredCommands", Json::array()},
                             {"inPath", true},
                             {"binDir", (root_ / "bin").string()},
                             {"runsElsewhere", Json::array()}}));
    ASSERT_TRUE(test::invoke("register_cli", registration()));
    EXPECT_EQ(text_of(bashrc), user_ + others + ours);

    edit_record(bin_dir);
    ASSERT_TRUE(test::invoke("unregister_cli"));
    EXPECT_EQ(text_of(bashrc), user_ + others);
    EXPECT_FALSE(in_path());
    EXPECT_TRUE(other_in_path());
    ASSERT_TRUE(in_other("unregister_cli"));
    EXPECT_EQ(text_of(bashrc), user_);
  }
}

// A change of the profile that lands after it was read and before the rename (another
// program's line, the same bytes saved as a new file, the profile removed or made) is seen
// right before the rename: the change is made again from the new text, which is kept, and
// cli.json records what the registration did to that text (an unregistration then leaves it
// byte for byte).
TEST_F(CliProfileSharingTest, AChangeThatLandsBeforeTheRenameIsKept) {
  const std::string block = test::cli_block(root_);
  const std::string original = "alias ll=ls";
  auto saved_anew = [](const fs::path& p) {
    write_file(p.string() + ".new", read_file(p));
    fs::rename(p.string() + ".new", p);
  };
  struct Case {
    const char* shape;
    const char* profile;
    Text before;
    bool on_unregister;
    std::function<void(const fs::path&)> land;
    Text registered;
    Text unregistered;
  };
  const Case cases[] = {
      {"a line appended", ".bashrc", original, false,
       [](const fs::path& p) { append(p, "\nexport A=1"); }, original + "\nexport A=1\n" + block,
       original + "\nexport A=1"},
      {"the same bytes saved as a new file", ".bashrc", original, false, saved_anew,
       original + "\n" + block, original},
      {"the profile removed", ".bashrc", original, false, [](const fs::path& p) { fs::remove(p); },
       block, std::nullopt},
      {"a profile made", ".zshrc", std::nullopt, false,
       [](const fs::path& p) { write_file(p, "alias z=1\n"); }, "alias z=1\n" + block,
       "alias z=1\n"},
      {"the same number of bytes rewritten in place", ".bashrc", original, false,
       [](const fs::path& p) {
         std::fstream(p, std::ios::binary | std::ios::in | std::ios::out) << "ALIAS";
       },
       "ALIAS ll=ls\n" + block, "ALIAS ll=ls"},
      {"a line appended while unregistering", ".bashrc", original, true,
       [](const fs::path& p) { append(p, "export B=2\n"); }, original + "\n" + block,
       original + "\nexport B=2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    const fs::path profile = home_ / c.profile;
    for (const char* name : {".bashrc", ".zshrc"}) fs::remove(home_ / name);
    put(profile, c.before);
    int looks = 0;
    auto land_once = [&](SwapStep step, const fs::path& p) {
      if (step == SwapStep::Checking && p == profile && looks++ == 0) c.land(profile);
    };
    auto landing = [&](bool now) { set_profile_swap_hook(now ? SwapHook(land_once) : nullptr); };

    landing(!c.on_unregister);
    ASSERT_TRUE(test::invoke("register_cli", registration()));
    EXPECT_EQ(text_of(profile), c.registered);
    landing(c.on_unregister);
    ASSERT_TRUE(test::invoke("unregister_cli"));
    landing(false);
    EXPECT_EQ(text_of(profile), c.unregistered);
    EXPECT_EQ(looks, 2);
  }
}

// A profile that changes at every look is given up on after a few: the command fails naming it,
// and the answer that nothing changed is true. A profile changed before it gets its own text
// back (without the block, with what another program wrote into it since), and the wrappers and
// cli.json are as they were, for the profiles change before them.
TEST_F(CliProfileSharingTest, AProfileThatKeepsChangingIsGivenUpOn) {
  const fs::path bashrc = home_ / ".bashrc", zshrc = home_ / ".zshrc";
  const std::string given_up = "写入 " + bashrc.string() +
                               " 失败: 它在修改期间一再被其他程序改动（已试 8 次），未做任何更改";
  struct Case {
    const char* shape;
    bool registered;  // with PATH, before the command
    std::string command;
    Json payload;
    std::string failure;
  };
  const Case cases[] = {
      {"a registration", false, "register_cli", registration(), given_up + way_on_},
      {"a registration without PATH", true, "register_cli", registration(false), given_up},
      {"an unregistration", true, "unregister_cli", Json::object(), given_up},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    for (const fs::path& p : {bashrc, zshrc}) fs::remove(p);
    fs::remove_all(root_ / "bin");
    fs::remove(root_ / "cli.json");
    put(bashrc, user_);
    if (c.registered) {
      ASSERT_TRUE(test::invoke("register_cli", registration()));
    }
    const Text record = text_of(root_ / "cli.json"), wrapper = text_of(root_ / "bin/zv");
    const Text before = text_of(bashrc);
    // Far more changes than any bound takes, so that a command without one ends too.
    constexpr int kChanges = 100;
    int changes = 0;
    std::string lines;
    set_profile_swap_hook([&](SwapStep step, const fs::path& p) {
      if (step != SwapStep::Checking || p != bashrc || changes == kChanges) return;
      if (changes++ == 0) append(zshrc, "alias z=1\n");
      const std::string line = "export N" + std::to_string(changes) + "=1\n";
      append(bashrc, line);
      lines += line;
    });
    auto r = test::invoke(c.command, c.payload);
    set_profile_swap_hook(nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.failure);
    EXPECT_EQ(text_of(bashrc), *before + lines);
    // The program made .zshrc for its block, and takes it away first; another program writes a
    // new one meanwhile, and the block goes back into that.
    EXPECT_EQ(text_of(zshrc),
              "alias z=1\n" + std::string(c.registered ? test::cli_block(root_) : ""));
    EXPECT_EQ(in_path(), c.registered);
    EXPECT_EQ(text_of(root_ / "cli.json"), record);
    EXPECT_EQ(text_of(root_ / "bin/zv"), wrapper);
    EXPECT_EQ(fs::exists(root_ / "bin"), c.registered);
  }
}

// Another program appends lines to the profile in a loop while registrations and
// unregistrations run in two threads: each line goes in as a profile change is looked at, so it
// lands while the other profile's change waits for its look. None is lost, and once the last
// block is gone the profile is the user's text and every line in order. The program cannot
// hold back a writer that ignores its lock between the last look and the rename, so this writer
// keeps out of that moment.
TEST_F(CliProfileSharingTest, LinesAppendedMeanwhileAreNeverLost) {
  const fs::path bashrc = home_ / ".bashrc", zshrc = home_ / ".zshrc";
  put(bashrc, user_);
  std::mutex between_look_and_rename;
  std::mutex mutex;
  std::condition_variable looked;
  int looks = 0;
  bool done = false;
  set_profile_swap_hook([&](SwapStep step, const fs::path& p) {
    if (step == SwapStep::Done) return between_look_and_rename.unlock();
    if (p == zshrc) {
      std::lock_guard lock(mutex);
      ++looks;
      looked.notify_all();
    }
    between_look_and_rename.lock();
  });
  std::string lines;
  std::thread appender([&] {
    for (int seen = 0;;) {
      {
        std::unique_lock lock(mutex);
        looked.wait(lock, [&] { return done || looks > seen; });
        if (done) return;
        seen = looks;
      }
      std::lock_guard outside(between_look_and_rename);
      const std::string line = "export LINE" + std::to_string(seen) + "=1\n";
      append(bashrc, line);
      lines += line;
    }
  });
  constexpr int kRounds = 15;
  std::vector<std::string> failed;
  std::vector<std::thread> workers;
  for (int t = 0; t < 2; ++t) {
    workers.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        auto r = register_cli({"zv"}, true);
        (void)unregister_cli();  // after the other thread's, nothing is left to do
        std::lock_guard lock(mutex);
        if (!r) failed.push_back(r.error());
      }
    });
  }
  for (auto& w : workers) w.join();
  {
    std::lock_guard lock(mutex);
    done = true;
    looked.notify_all();
  }
  appender.join();
  set_profile_swap_hook(nullptr);
  if (fs::exists(root_ / "cli.json")) {
    ASSERT_TRUE(unregister_cli());
  }
  EXPECT_EQ(failed, std::vector<std::string>());
  EXPECT_GE(looks, 2 * kRounds);
  EXPECT_EQ(text_of(bashrc), user_ + lines);
  EXPECT_EQ(text_of(zshrc), std::nullopt);
}

// Two roots that register at once take turns on the user's lock: while one holds it with its
// changes ready, the other waits for it (it neither reads nor writes a profile meanwhile), and
// then adds its block after the first one's.
TEST_F(CliProfileSharingTest, TwoRootsTakeTurnsOnTheUsersLock) {
  const fs::path bashrc = home_ / ".bashrc";
  const fs::path lock = home_ / ".cache/zelmorvin-velsario/shell-profiles.lock";
  put(bashrc, user_);
  std::promise<void> ready, go;
  std::shared_future<void> going = go.get_future().share();
  bool held = false;
  set_profile_swap_hook([&](SwapStep step, const fs::path&) {
    if (step != SwapStep::Checking || std::exchange(held, true)) return;
    ready.set_value();
    going.wait();
  });
  auto first = std::async(std::launch::async, [&] { return register_cli({"zv"}, true); });
  ready.get_future().wait();
  auto second =
      std::async(std::launch::async, [&] { return in_other("register_cli", registration()); });
  auto second_done = [&] {
    return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  test::wait_until([&] { return test::lock_has_waiter(lock) || second_done(); });
  EXPECT_FALSE(second_done()) << "the second root did not wait for the user's lock";
  EXPECT_EQ(text_of(bashrc), user_);
  go.set_value();
  auto r = first.get();
  ASSERT_TRUE(r) << r.error();
  Status other = second.get();
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(text_of(bashrc), user_ + test::cli_block(root_) + test::cli_block(other_));
}

// A profile that is, or leads to, a file the program keeps in a data root (a link to state.json,
// to a workspace's .env, through a link to the root's folder, to a file that a registration
// writes itself; another name of state.json) is refused, naming the profile: nothing is written
// there, and no profile, wrapper record or file of the program's changes. A profile with another
// name of the user's own is refused too: the rename would part it from that name.
TEST_F(CliProfileSharingTest, AFileOfTheProgramsIsNeverTakenForAProfile) {
  const std::string state = R"({"currentWorkspaceId": "w"})";
  const std::string env = "KEY=secret\n";
  write_file(root_ / "state.json", state);
  write_file(root_ / "workspaces/w/.env", env);
  write_file(base_ / "dotfiles/bashrc", user_);
  const std::string owned = " 失败: 它是或指向程序管理的文件，未做任何更改";
  const std::string hard_link =
      " 失败: refusing to replace a file that has other names (hard links)";
  auto link = [this](const char* profile, const fs::path& target) {
    return [=, this] { fs::create_symlink(target, home_ / profile); };
  };
  auto hard = [this](const char* profile, const fs::path& target) {
    return [=, this] { fs::create_hard_link(target, home_ / profile); };
  };
  struct Case {
    const char* shape;
    const char* profile;
    std::function<void()> make;
    std::string failure;
  };
  const Case cases[] = {
      {"a link to state.json", ".bashrc", link(".bashrc", root_ / "state.json"), owned},
      {"a relative link to a workspace's .env", ".bashrc",
       link(".bashrc", "../root/workspaces/w/.env"), owned},
      {"a link through a link to the root", ".bashrc",
       [&] {
         fs::create_directory_symlink(root_, home_ / "data");
         fs::create_symlink("data/state.json", home_ / ".bashrc");
       },
       owned},
      {"a link to cli.json, not there yet", ".zshrc", link(".zshrc", root_ / "cli.json"), owned},
      {"a hard link of state.json", ".bashrc", hard(".bashrc", root_ / "state.json"), hard_link},
      {"a hard link of the user's own file", ".bashrc", hard(".bashrc", base_ / "dotfiles/bashrc"),
       hard_link},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    for (const char* name : {".bashrc", ".zshrc", "data"}) fs::remove(home_ / name);
    c.make();
    auto r = test::invoke("register_cli", registration());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "写入 " + (home_ / c.profile).string() + c.failure + way_on_);
    EXPECT_EQ(read_file(root_ / "state.json"), state);
    EXPECT_EQ(read_file(root_ / "workspaces/w/.env"), env);
    EXPECT_EQ(read_file(base_ / "dotfiles/bashrc"), user_);
    EXPECT_FALSE(fs::exists(root_ / "cli.json"));
    EXPECT_FALSE(fs::exists(root_ / "bin/zv"));
  }
}

}  // namespace
}  // namespace zv::shell
