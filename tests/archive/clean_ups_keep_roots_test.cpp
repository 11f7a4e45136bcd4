// The reset and the old-environment clean-up remove their folders through the one remover: a
// data root the program knows stays wherever it lies below them (a folder there, a link to it,
// a bind mount of it), nothing on another mount is entered, an entry swapped right before it
// goes stays, and the answer says what stayed and why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "data/remover.hpp"
#include "runtime/environment_check.hpp"
#include "runtime/factory_reset.hpp"
#include "support/temp_env.hpp"
#include "support/unprivileged.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

// A shell line that bind-mounts "$1" at "$2", then runs the command "$3" with payload "$4", in a
// mount and PID namespace of their own: the mount goes with them, and a reset there can stop
// no process outside.
constexpr const char* kMountedRun = "mount --bind \"$1\" \"$2\" && exec \"$0\" \"$3\" \"$4\"";

class CleanUpsKeepRootsTest : public test::TempEnvTest {
 protected:
  enum class Placement { Folder, Link, BoundRoot, OtherMount };
  enum class Command { Reset, CleanUp };

  struct Answer {
    bool ok = false;
    std::string text;
  };

  static Result<Output> run_mounted(const fs::path& source, const fs::path& point,
                                    const std::string& command, const Json& payload) {
    return run_capture(
        {.argv = {"unshare", "--pid", "--fork", "--mount-proc", "sh", "-c", kMountedRun,
                  ZV_INVOKE_PATH, source.string(), point.string(), command, payload.dump()}});
  }

  // Whether this machine lets a test mount in a namespace of its own (as CI's root does).
  bool can_mount() {
    fs::create_directories(base_ / "probe/a");
    fs::create_directories(base_ / "probe/b");
    auto probe = run_capture({.argv = {"unshare", "--pid", "--fork", "--mount-proc", "sh", "-c",
                                       "mount --bind \"$0\" \"$1\"", (base_ / "probe/a").string(),
                                       (base_ / "probe/b").string()}});
    return probe && probe->status.success();
  }

  // Runs `command`, the folder `source` bind-mounted at `point` for it when a source is given.
  static Answer run(Command command, const std::optional<fs::path>& source, const fs::path& point) {
    if (!source) {
      auto r = command == Command::Reset ? runtime::factory_reset([] { return size_t{0}; })
                                         : runtime::cleanup_old_environment(true, true);
      return {r.ok(), r ? *r : r.error()};
    }
    const bool reset = command == Command::Reset;
    auto r =
        run_mounted(*source, point, reset ? "factory_reset" : "cleanup_old_environment",
                    reset ? Json::object() : Json{{"cleanVenv", true}, {"cleanRuntime", true}});
    if (!r) return {false, r.error()};
    if (!r->status.success()) return {false, r->err.substr(0, r->err.find_last_not_of('\n') + 1)};
    auto text = parse_json(r->out);
    return {true, text && text->is_string() ? text->get<std::string>() : r->out};
  }

  // Every placement of a known root in every folder each command removes: the root and what
  // holds it stay, the rest goes, and the answer names what stayed and why.
  void expect_kept(bool on_mounts) {
    struct Case {
      Command command;
      std::string dir;
      Placement placement;
    };
    std::vector<Case> cases;
    const Placement in_place[] = {Placement::Folder, Placement::Link};
    const Placement mounted[] = {Placement::BoundRoot, Placement::OtherMount};
    for (Placement placement : on_mounts ? mounted : in_place) {
      for (const char* dir : {"data", "logs", "bin", "venv", "runtime"}) {
        cases.push_back({Command::Reset, dir, placement});
      }
      for (const char* dir : {"venv", "runtime"})
        cases.push_back({Command::CleanUp, dir, placement});
    }
    int n = 0;
    for (const auto& c : cases) {
      const std::string tag = std::to_string(n++);
      SCOPED_TRACE((c.command == Command::Reset ? "reset, " : "clean-up, ") + c.dir + " #" + tag);
      const fs::path dir = root_ / c.dir;
      fs::path known = base_ / ("custom-" + tag);
      const fs::path disk = base_ / ("disk-" + tag);
      write_file(disk / "photo.jpg", "the user's");
      std::optional<fs::path> mount_source;
      fs::path point;
      std::string kept;  // what the answer says of the folder
      switch (c.placement) {
        case Placement::Folder:
          known = dir / "custom";
          kept = "含有数据目录 " + known.string() + "，已保留";
          break;
        case Placement::Link:
          fs::create_directories(dir);
          fs::create_directory_symlink(known, dir / "link");
          kept = "link: 是数据目录 " + known.string() + "，已保留";
          break;
        case Placement::BoundRoot:
          mount_source = known;
          point = dir / "mnt";
          kept = "mnt: 是数据目录 " + known.string() + "，已保留";
          break;
        case Placement::OtherMount:
          mount_source = disk;
          point = dir / "disk";
          kept = "disk: 位于另一个挂载点，已保留";
          break;
      }
      write_file(home_ / ".zelmorvin/root_config.json",
                 Json{{"custom_root", known.string()}}.dump());
      write_file(known / "workspaces/w/.env", "KEY=theirs");
      if (!point.empty()) fs::create_directories(point);
      write_file(dir / "other.txt", "goes unless the folder stays whole");
      write_file(root_ / "workspaces/w/.env", "KEY=mine");
      write_file(root_ / "venv/bin/python", "");
      write_file(root_ / "runtime/x", "");

      const Answer answer = run(c.command, mount_source, point);
      EXPECT_FALSE(answer.ok);
      if (c.command == Command::Reset) {
        const std::string cleaned = c.dir == "venv"      ? "workspaces, runtime"
                                    : c.dir == "runtime" ? "workspaces, venv"
                                                         : "workspaces, venv, runtime";
        EXPECT_EQ(answer.text,
                  "部分重置失败: " + c.dir + ": " + kept + " (已清理: " + cleaned + ")");
      } else {
        EXPECT_EQ(answer.text, "清理 " + c.dir + " 失败: " + kept +
                                   (c.dir == "runtime" ? " (已清理: venv)" : ""));
      }
      EXPECT_EQ(read_file(known / "workspaces/w/.env"), "KEY=theirs");
      EXPECT_EQ(read_file(disk / "photo.jpg"), "the user's");
      EXPECT_EQ(fs::is_symlink(dir / "link"), c.placement == Placement::Link);
      EXPECT_EQ(fs::is_directory(point), !point.empty());
      EXPECT_EQ(fs::exists(dir / "other.txt"), c.placement == Placement::Folder);
      std::error_code ec;
      fs::remove_all(root_, ec);
    }
  }
};

TEST_F(CleanUpsKeepRootsTest, ARootInAFolderOrBehindALinkStays) {
  expect_kept(false);
}

TEST_F(CleanUpsKeepRootsTest, NothingOnAnotherMountIsEntered) {
  if (!can_mount()) GTEST_SKIP() << "this machine grants no mount namespace";
  expect_kept(true);
}

// What is swapped in right before an entry goes (once it was judged, a folder once emptied) is
// not what was judged: it stays, and the answer says so.
TEST_F(CleanUpsKeepRootsTest, AnEntrySwappedRightBeforeItGoesStays) {
  struct Case {
    std::string path;  // below the data root
    bool folder;
    std::string kept;
  };
  const Case cases[] = {
      {"state.json", false, "state.json: 删除前已被替换，已保留"},
      {"logs", true, "logs: 删除前已被替换，已保留"},
      {"workspaces/w", true, "workspaces: w: 删除前已被替换，已保留"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    write_file(root_ / "workspaces/w/.env", "KEY=mine");
    write_file(root_ / "logs/a.log", "log");
    write_file(root_ / "state.json", "{}");
    const fs::path users = base_ / "users";
    if (c.folder) {
      fs::create_directories(users);
    } else {
      write_file(users, "the user's");
    }
    set_before_removal([&](const std::string& path) {
      if (path != c.path) return;
      fs::rename(root_ / c.path, base_ / "aside");
      fs::rename(users, root_ / c.path);
    });
    auto reset = runtime::factory_reset([] { return size_t{0}; });
    set_before_removal(nullptr);
    ASSERT_FALSE(reset);
    EXPECT_TRUE(reset.error().starts_with("部分重置失败: " + c.kept + " (已清理: "))
        << reset.error();
    if (c.folder) {
      EXPECT_TRUE(fs::is_directory(root_ / c.path));
    } else {
      EXPECT_EQ(read_file(root_ / c.path), "the user's");
    }
    std::error_code ec;
    fs::remove_all(root_, ec);
    fs::remove_all(base_ / "aside", ec);
  }
}

// A folder moved out of the tree while the remover empties it (another program's tidying, the
// user's mv) is out of the removal: the remover climbs back only into the folder it judged, so
// nothing where it was moved to goes (neither the folder nor what lies beside it there), and the
// answer names it. Each folder is moved, under its own name, once its last entry is reached.
TEST_F(CleanUpsKeepRootsTest, AFolderMovedOutOfTheTreeWhileItIsEmptiedStays) {
  struct Case {
    std::string moved;  // below the data root, holding one file
    std::string kept;
  };
  const Case cases[] = {
      {"workspaces/w/notes", "workspaces: w/notes: 删除时已被移走，已保留"},
      {"workspaces/w", "workspaces: w: 删除时已被移走，已保留"},
      {"logs", "logs: 删除时已被移走，已保留"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moved);
    const fs::path outside = base_ / ("outside-" + std::to_string(n++));
    const std::string name = fs::path(c.moved).filename().string();
    write_file(root_ / c.moved / "last.md", "last");
    write_file(root_ / "state.json", "{}");
    write_file(outside / "theirs.txt", "theirs");
    write_file(outside / "last.md", "theirs too");
    set_before_removal([&](const std::string& path) {
      if (path == c.moved + "/last.md") fs::rename(root_ / c.moved, outside / name);
    });
    auto reset = runtime::factory_reset([] { return size_t{0}; });
    set_before_removal(nullptr);
    const std::string said = reset ? *reset : reset.error();
    EXPECT_TRUE(said.starts_with("部分重置失败: " + c.kept + " (已清理: ")) << said;
    EXPECT_TRUE(fs::is_directory(outside / name));
    EXPECT_EQ(read_file(outside / "theirs.txt"), "theirs");
    EXPECT_EQ(read_file(outside / "last.md"), "theirs too");
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
}

// A read-only folder of the user's own (package caches make such) goes all the same.
TEST_F(CleanUpsKeepRootsTest, ReadOnlyFoldersOfTheUsersGo) {
  write_file(root_ / "venv/lib/cache/f", "x");
  write_file(root_ / "venv/lib/closed/f", "x");
  fs::permissions(root_ / "venv/lib/cache", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(root_ / "venv/lib/closed", fs::perms::none);
  ASSERT_TRUE(test::give_to_unprivileged_user(base_));
  auto cleaned = test::invoke_unprivileged("cleanup_old_environment",
                                           {{"cleanVenv", true}, {"cleanRuntime", false}});
  ASSERT_TRUE(cleaned) << cleaned.error();
  EXPECT_EQ(cleaned->out, "\"已清理: venv\"\n") << cleaned->err;
  EXPECT_FALSE(fs::exists(root_ / "venv"));
}

// A read-only folder that something in it keeps (here a data root used there but never recorded)
// stays as read-only as it was: the remover opens it up only to empty it.
TEST_F(CleanUpsKeepRootsTest, AFolderThatStaysGetsItsModeBack) {
  for (const Command command : {Command::Reset, Command::CleanUp}) {
    for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_exec, fs::perms::none}) {
      SCOPED_TRACE((command == Command::Reset ? "reset, mode " : "clean-up, mode ") +
                   std::to_string(static_cast<int>(mode)));
      const fs::path cache = root_ / "venv/lib/cache";
      write_file(cache / "root/state.json", "{}");
      write_file(cache / "root/root_lease.lock", "");
      write_file(cache / "other", "goes");
      fs::permissions(cache, mode);
      const Answer answer = run(command, std::nullopt, {});
      EXPECT_FALSE(answer.ok);
      EXPECT_NE(answer.text.find("lib/cache/root: 是用过的数据目录"), std::string::npos)
          << answer.text;
      struct stat st;
      ASSERT_EQ(::stat(cache.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, static_cast<unsigned>(mode));
      fs::permissions(cache, fs::perms::owner_all);
      EXPECT_EQ(read_file(cache / "root/state.json"), "{}");
      EXPECT_FALSE(fs::exists(cache / "other"));
      std::error_code ec;
      fs::remove_all(root_, ec);
    }
  }
}

}  // namespace
}  // namespace zv::data
