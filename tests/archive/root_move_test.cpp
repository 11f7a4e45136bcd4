#include "data/root_move/root_move.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/subprocess.hpp"
#include "core/text.hpp"
#include "data/birth_time.hpp"
#include "data/open_below.hpp"
#include "data/output_path.hpp"
#include "data/paths.hpp"
#include "data/remover.hpp"
#include "data/root_lease.hpp"
#include "data/zip_archive.hpp"
#include "shell/start_notice.hpp"
#include "shell/startup.hpp"
#include "shell/startup_backend.hpp"
#include "support/bounded_invoke.hpp"
#include "support/fake_backend.hpp"
#include "support/fake_desktop_host.hpp"
#include "support/free_port.hpp"
#include "support/interrupted_move.hpp"
#include "support/invoke.hpp"
#include "support/mount_namespace.hpp"
#include "support/pid_file.hpp"
#include "support/temp_env.hpp"
#include "support/unprivileged.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

class RootMoveTest : public test::TempEnvTest {
 protected:
  fs::path default_root() { return home_ / ".zelmorvin"; }

  Result<MigratePreflightInfo> preflight(const fs::path& target, double free_mb) {
    return preflight_migrate_root(target.string(), [=](const fs::path&) { return free_mb; });
  }

  // A path of `depth` nested 200-character folders below `base`.
  static fs::path deep(const fs::path& base, int depth) {
    fs::path p = base;
    for (int i = 0; i < depth; ++i) p /= std::string(200, 'd');
    return p;
  }

  // The root of a home of its own, recorded nowhere: the default root a move starts from.
  fs::path fresh_default_root(const std::string& name) {
    home_var_.emplace("HOME", (base_ / name).string());
    root_var_.emplace("ZELMORVIN_ROOT", std::nullopt);
    return base_ / name / ".zelmorvin";
  }

  // Files in every item a move covers, a link and a FIFO among them; their contents by path.
  static std::map<std::string, std::string> fill(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const char* dir : kMovedDirs) {
      for (int i = 0; i < 3; ++i) {
        std::string rel = std::string(dir) + "/sub/f" + std::to_string(i);
        files[rel] = rel;
      }
    }
    files["state.json"] = "{}";
    files["cli.json"] = "{\"commands\": []}";
    for (const auto& [rel, content] : files) write_file(root / rel, content);
    fs::create_directories(root / "venv/bin");
    fs::create_symlink("/usr/bin/python3", root / "venv/bin/python");
    ::mkfifo((root / "run/fifo").c_str(), 0600);
    return files;
  }

  // Whether `root` holds everything `fill` made, but for the items `gone`.
  static void expect_holds(const fs::path& root, const std::map<std::string, std::string>& files,
                           const std::vector<std::string>& gone = {}) {
    for (const auto& [rel, content] : files) {
      EXPECT_TRUE(read_file(root / rel) == content) << root / rel << " is missing or differs";
    }
    auto kept = [&](const char* item) { return std::ranges::find(gone, item) == gone.end(); };
    std::error_code ec;
    if (kept("venv")) {
      EXPECT_EQ(fs::read_symlink(root / "venv/bin/python", ec), "/usr/bin/python3");
    }
    if (kept("run")) {
      EXPECT_TRUE(fs::is_fifo(root / "run/fifo"));
    }
  }

  // The filled default root of a home of its own ("home-<tag>") that the program was moving to
  // "target-<tag>" until it stopped after `step`.
  struct StoppedMove {
    fs::path old_root;
    fs::path target;
  };
  StoppedMove stopped_move(const std::string& tag, const std::string& step) {
    StoppedMove move{fresh_default_root("home-" + tag), base_ / ("target-" + tag)};
    fill(move.old_root);
    test::interrupted_move(move.target, step);
    return move;
  }

  // Every entry below `dir` as it is, links not followed: its kind and content, by path.
  static std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& p = it->path();
      if (it->is_symlink()) {
        entries[p] = "link to " + fs::read_symlink(p).string();
      } else if (it->is_regular_file()) {
        entries[p] = "file " + read_file(p);
      } else {
        entries[p] = it->is_directory() ? "folder" : "other";
      }
    }
    return entries;
  }

  // Whether everything `before` held is still there as it was (what was added aside).
  static void expect_nothing_removed(const std::map<std::string, std::string>& before,
                                     const std::map<std::string, std::string>& after) {
    for (const auto& [path, what] : before) {
      auto now = after.find(path);
      EXPECT_TRUE(now != after.end() && now->second == what) << path << " (" << what << ")";
    }
  }

  // The move's check of a move into `target` refuses it, in the words the move says.
  static void expect_check_refuses(const fs::path& target, const std::string& refused) {
    auto checked = test::invoke("preflight_migrate_root", {{"targetPath", target.string()}});
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ((*checked)["canMigrate"], false);
    EXPECT_EQ((*checked)["reason"], refused);
  }

  // How a move left part way is settled: by the next change of the root, the program's next
  // start, or a clean-up.
  enum class SettledBy { ByTheNextMove, AtStart, ByACleanUp };
  // Settles a pending move `how` says (nothing for the next move, which the caller makes) with the
  // root `in_use` in use; what the settling answered or logged.
  static std::string settle(SettledBy how, const fs::path& in_use) {
    if (how == SettledBy::AtStart) {
      shell::startup_reconcile();
      return read_file(in_use / "logs/autostart.log");
    }
    if (how == SettledBy::ByACleanUp) {
      auto cleaned =
          test::invoke("cleanup_old_environment", {{"cleanVenv", false}, {"cleanRuntime", false}});
      EXPECT_TRUE(cleaned) << cleaned.error();
      return cleaned ? cleaned->get<std::string>() : "";
    }
    return "";
  }

  static void expect_none_of_the_items(const fs::path& root) {
    for (const char* item : kMovedItems) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(root / item))) << root / item;
    }
  }

  static constexpr const char* kMovedDirs[] = {"workspaces", "venv",    "runtime", "run",
                                               "logs",       "modules", "bin"};
  static constexpr const char* kMovedItems[] = {
      "workspaces", "venv", "runtime", "run", "logs", "modules", "bin", "state.json", "cli.json"};
};

TEST_F(RootMoveTest, PreflightVerdicts) {
  // The root in use is recorded, as a move needs: one named by ZELMORVIN_ROOT is not moved.
  write_file(default_root() / "root_config.json", Json{{"custom_root", root_.string()}}.dump());
  root_var_.emplace("ZELMORVIN_ROOT", std::nullopt);
  auto relative = preflight_migrate_root("  relative/path ");
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error(), "请使用绝对路径");

  auto same = preflight(fs::path(root_.string() + "/"), 1e9);
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->can_migrate);
  EXPECT_EQ(same->reason, "目标路径与当前路径相同");
  EXPECT_TRUE(same->entries.empty());

  fs::create_directories(root_);
  write_file(root_ / "other.txt", "not an item");
  auto empty = preflight(base_ / "target", 1e9);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->can_migrate);
  EXPECT_EQ(empty->reason, "当前数据目录为空，无需迁移");

  write_file(root_ / "workspaces/w/.env", std::string(1000, 'x'));
  write_file(root_ / "state.json", std::string(48576, 's'));
  write_file(base_ / "target/state.json", "already");
  auto ok = preflight(base_ / "target", 100.1);
  ASSERT_TRUE(ok);
  Json j = *ok;
  EXPECT_EQ(j["sourcePath"], root_.string());
  EXPECT_EQ(j["targetPath"], (base_ / "target").string());
  EXPECT_DOUBLE_EQ(j["sourceSizeMb"].get<double>(), 49576.0 / 1048576.0);
  ASSERT_EQ(j["entries"].size(), 2u);
  EXPECT_EQ(j["entries"][0], (Json{{"name", "workspaces"},
                                   {"sizeMb", 1000.0 / 1048576.0},
                                   {"existsAtTarget", false},
                                   {"isDir", true}}));
  EXPECT_EQ(j["entries"][1]["existsAtTarget"], true);
  EXPECT_EQ(j["canMigrate"], true);
  EXPECT_EQ(j["reason"], "目标路径已存在部分数据，已有数据将被跳过");

  // 1000 MiB of data needs more than 1200 MiB free: exactly 1200 is not enough.
  write_file(root_ / "cli.json", "");
  fs::resize_file(root_ / "cli.json", 1000ull * 1048576 - 49576);
  auto tight = preflight(base_ / "fresh", 1200);
  ASSERT_TRUE(tight);
  EXPECT_FALSE(tight->can_migrate);
  EXPECT_EQ(tight->reason, "目标磁盘空间不足（需要 1.17 GiB，可用 1.17 GiB）");
  auto roomy = preflight(base_ / "fresh", 1200.5);
  EXPECT_TRUE(roomy->can_migrate);
  EXPECT_EQ(roomy->reason, "可以迁移");

  // What is needed counts the room left over, and a size below 1 MiB is not "0".
  fs::resize_file(root_ / "cli.json", 0);
  auto small = preflight(base_ / "fresh", 0.5);
  EXPECT_EQ(small->reason, "目标磁盘空间不足（需要 100 MiB，可用 512 KiB）");

  auto inside = preflight(root_ / "workspaces/w/new-root", 1e9);
  ASSERT_TRUE(inside);
  EXPECT_FALSE(inside->can_migrate);
}

TEST_F(RootMoveTest, FreeSpaceIsMeasuredOnTheParentOfANewFolder) {
  EXPECT_GT(free_space_mb(base_ / "not-yet"), 0);
  // The move makes every missing folder on the way: the nearest one there is measured (other
  // tests write to the same disk meanwhile, so the two readings are alike, not equal).
  const auto deep = free_space_mb(base_ / "no/such/parent");
  EXPECT_GT(deep, 0);
  EXPECT_NEAR(deep, free_space_mb(base_ / "not-yet"), 1024.0);
  auto through_command = test::invoke("preflight_migrate_root", {{"targetPath", "/proc/x"}});
  ASSERT_TRUE(through_command) << through_command.error();
  EXPECT_EQ((*through_command)["reason"], "不能使用系统目录作为数据目录: /proc/x");
}

TEST_F(RootMoveTest, MoveCopiesRecordsAndCleans) {
  test::EnvVar unset("ZELMORVIN_ROOT", std::nullopt);
  fs::path old_root = default_root();
  write_file(old_root / "workspaces/w/.env", "A=1");
  write_file(old_root / "venv/pyvenv.cfg", "home = /usr/bin");
  fs::create_directories(old_root / "venv/bin");
  fs::create_symlink("/usr/bin/python3", old_root / "venv/bin/python");
  write_file(old_root / "logs/a.log", "log");
  write_file(old_root / "state.json", "{}");
  fs::path target = base_ / "moved";
  write_file(target / "logs/keep.log", "theirs");

  auto r = test::invoke("set_custom_root_dir",
                        {{"path", "  " + target.string() + "  "}, {"migrate", true}});
  ASSERT_TRUE(r) << r.error();
  // The answer says what went, and what stayed where it was.
  EXPECT_EQ(*r, (Json{{"defaultRoot", old_root.string()},
                      {"currentRoot", target.string()},
                      {"customRoot", target.string()},
                      {"moved", {"workspaces", "venv", "state.json"}},
                      {"removed",
                       {(old_root / "workspaces").string(), (old_root / "venv").string(),
                        (old_root / "state.json").string()}},
                      {"kept",
                       {{{"path", (old_root / "logs").string()},
                         {"reason", "目标目录中已有 " + (target / "logs").string() +
                                        "，迁移后使用目标目录中的；此处的未复制，已保留"}}}}}));
  EXPECT_EQ(read_file(old_root / "root_config.json"),
            "{\n  \"custom_root\": \"" + target.string() + "\"\n}");
  EXPECT_EQ(read_file(old_root / "custom_root.txt"), target.string());
  EXPECT_FALSE(fs::exists(target / ".zelmorvin_write_test"));

  EXPECT_EQ(read_file(target / "workspaces/w/.env"), "A=1");
  EXPECT_FALSE(fs::exists(old_root / "workspaces"));
  EXPECT_FALSE(fs::exists(old_root / "state.json"));
  // The environment's interpreter link is reproduced, so the venv moves whole.
  EXPECT_TRUE(fs::exists(target / "venv/pyvenv.cfg"));
  EXPECT_EQ(fs::read_symlink(target / "venv/bin/python"), "/usr/bin/python3");
  EXPECT_FALSE(fs::exists(old_root / "venv"));
  // Present at the target already: neither copied nor removed.
  EXPECT_TRUE(fs::exists(old_root / "logs/a.log"));
  EXPECT_FALSE(fs::exists(target / "logs/a.log"));

  auto cleared = test::invoke("set_custom_root_dir", {{"path", "   "}, {"migrate", false}});
  ASSERT_TRUE(cleared) << cleared.error();
  EXPECT_EQ((*cleared)["customRoot"], nullptr);
  EXPECT_EQ(read_file(old_root / "root_config.json"), "{\n  \"custom_root\": null\n}");
  EXPECT_FALSE(fs::exists(old_root / "custom_root.txt"));
}

// A finished move leaves none of the program's own files in the old root, away from the default
// root and back: the lock files its ordinary use made there go, but for the lock the moves of a
// home take turns on, which stays in the default root with the record of the root in use. What
// the user keeps there stays, a file named like a lock included.
TEST_F(RootMoveTest, AFinishedMoveLeavesNoneOfTheProgramsFilesInTheOldRoot) {
  const fs::path home_root = fresh_default_root("home");
  fs::create_directories(home_root / "venv/bin");
  fs::create_symlink("/usr/bin/python3", home_root / "venv/bin/python");
  const std::pair<std::string, Json> uses[] = {
      {"create_workspace", {{"id", "w1"}, {"name", "W"}, {"setCurrent", true}}},
      {"set_auto_update", {{"enabled", false}}},
      {"register_cli", {{"commands", {"zv"}}, {"addToPath", false}}},
  };
  for (const auto& [command, payload] : uses) {
    auto used = test::invoke(command, payload);
    ASSERT_TRUE(used) << command << ": " << used.error();
  }
  write_file(home_root / "notes.lock", "the user's");
  auto names_in = [](const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  };
  ASSERT_TRUE(names_in(home_root).contains("root_lease.lock"));

  const fs::path custom = base_ / "custom";
  auto away = test::invoke("set_custom_root_dir", {{"path", custom.string()}, {"migrate", true}});
  ASSERT_TRUE(away) << away.error();
  EXPECT_EQ(names_in(home_root),
            (std::set<std::string>{"custom_root.txt", "notes.lock", "root_config.json",
                                   "root_config.json.lock"}));
  EXPECT_EQ(read_file(home_root / "notes.lock"), "the user's");

  auto back = test::invoke("set_custom_root_dir", {{"path", nullptr}, {"migrate", true}});
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(names_in(custom), std::set<std::string>{});
  EXPECT_TRUE(fs::exists(home_root / "workspaces/w1"));
}

// A new root is judged by what it is, not by how it is named: a place the program keeps in a
// known root is refused whether the root or the new path goes through a link, and a known root
// itself is taken, so the user can move away and back by any name.
TEST_F(RootMoveTest, ANewRootIsJudgedByWhatItIsNotByItsName) {
  test::EnvVar unset("ZELMORVIN_ROOT", std::nullopt);
  const fs::path old_root = default_root();
  write_file(old_root / "workspaces/w/.env", "A=1");
  write_file(old_root / "state.json", "{}");
  const fs::path custom = base_ / "custom";
  fs::create_directories(custom);
  const fs::path to_old = base_ / "to-old", to_custom = base_ / "to-custom";
  fs::create_directory_symlink(old_root, to_old);
  fs::create_directory_symlink(custom, to_custom);
  auto expect_refused = [](const fs::path& place) {
    auto r = set_custom_root_dir(place.string(), false);
    ASSERT_FALSE(r) << place;
    EXPECT_EQ(r.error(), "不能使用程序管理的位置作为数据目录: " + place.string());
  };
  for (const fs::path& place :
       {to_old / "workspaces/w2", to_old / "workspaces/w/identity", to_old / "logs"}) {
    expect_refused(place);
  }
  // Moved to the custom root by a link's name, then recorded under it.
  auto away = set_custom_root_dir(to_custom.string(), true);
  ASSERT_TRUE(away) << away.error();
  EXPECT_EQ(read_file(custom / "workspaces/w/.env"), "A=1");
  for (const fs::path& place : {custom / "workspaces/w/data", custom / "venv/x"}) {
    expect_refused(place);
  }
  EXPECT_TRUE(refuse_owned_place_as_root(custom));
  // The default root is a known root: moving back, by a link's name, is taken.
  auto back = set_custom_root_dir(to_old.string(), true);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(read_file(old_root / "workspaces/w/.env"), "A=1");
  EXPECT_FALSE(fs::exists(custom / "workspaces"));
}

// A target that holds an item already keeps its own, and the old root's stays where it was:
// the answer says which, where, and why, with what the move removed. So does an item that is a
// link in the old root, which is neither copied nor removed.
TEST_F(RootMoveTest, AMoveSaysWhatItLeftInTheOldRootAndWhere) {
  const std::string kept_at_target = "，迁移后使用目标目录中的；此处的未复制，已保留";
  struct Case {
    std::string name;
    std::string at_target;  // an item the target holds already ("" for none)
    std::string linked;     // an item of the old root that is a link ("" for none)
  };
  const Case cases[] = {
      {"workspaces at the target", "workspaces/w/.env", ""},
      {"state.json at the target", "state.json", ""},
      {"a link in place of venv", "", "venv"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = std::to_string(n++);
    const fs::path old_root = fresh_default_root("home-" + tag);
    const fs::path target = base_ / ("target-" + tag);
    write_file(old_root / "workspaces/w/.env", "KEY=old");
    write_file(old_root / "workspaces/w/identity/notes.md", "notes");
    write_file(old_root / "state.json", "{}");
    write_file(old_root / "logs/a.log", "log");
    if (!c.linked.empty()) {
      fs::create_directories(base_ / ("elsewhere-" + tag));
      fs::create_directory_symlink(base_ / ("elsewhere-" + tag), old_root / c.linked);
    }
    if (!c.at_target.empty()) write_file(target / c.at_target, "theirs");
    const std::string item =
        fs::path(c.at_target.empty() ? c.linked : c.at_target).begin()->string();

    auto moved =
        test::invoke("set_custom_root_dir", {{"path", target.string()}, {"migrate", true}});
    ASSERT_TRUE(moved) << moved.error();
    const std::string reason = c.at_target.empty()
                                   ? "不是数据目录中的文件夹或文件（如链接），未迁移，已保留"
                                   : "目标目录中已有 " + (target / item).string() + kept_at_target;
    EXPECT_EQ((*moved)["kept"],
              Json::array({{{"path", (old_root / item).string()}, {"reason", reason}}}));
    Json removed = Json::array();
    for (const char* name : {"workspaces", "logs", "state.json"}) {
      if (name != item) removed.push_back((old_root / name).string());
    }
    EXPECT_EQ((*moved)["removed"], removed);
    EXPECT_TRUE(fs::exists(fs::symlink_status(old_root / item)));
    if (item == "workspaces") {
      EXPECT_EQ(read_file(old_root / "workspaces/w/identity/notes.md"), "notes");
      EXPECT_EQ(read_file(target / "workspaces/w/.env"), "theirs");
    }
  }
}

// A new root the move's user can no longer read once the move is recorded (its permissions
// changed, a mount gone): the move stands and says what it moved; what stays is named by its own
// path, never the new root itself as an item not moved; a writer then says in words which lock
// file it may not use and what to do.
TEST_F(RootMoveTest, ANewRootThatCannotBeReadAfterTheMoveIsSaidOnce) {
  struct Case {
    std::string name;
    bool parent;  // the mode is set on the target's parent rather than the target
    mode_t mode;
    bool unlisted;      // the items placed in it cannot be looked at
    bool unopened;      // it cannot be opened to remove the move's staging folder
    bool lock_refused;  // a writer cannot open its lock file in it
    bool unseen;        // the recorded root cannot be seen: the default root is in use
  };
  const Case cases[] = {
      {"the new root closed", false, 0000, true, true, true, false},
      {"the new root searchable only", false, 0100, false, true, true, false},
      {"the new root writable but not listable", false, 0300, false, true, false, false},
      {"its parent closed", true, 0000, true, true, false, true},
      {"its parent searchable only", true, 0100, false, false, false, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = std::to_string(n++);
    const fs::path old_root = fresh_default_root("home-" + tag);
    const fs::path parent = base_ / ("place-" + tag);
    const fs::path target = parent / "data";
    const fs::path answer_file = base_ / ("answer-" + tag + ".json");
    write_file(old_root / "workspaces/w/.env", "KEY=old");
    write_file(old_root / "logs/a.log", "log");
    write_file(old_root / "state.json", "{}");
    fs::create_directories(parent);
    ASSERT_TRUE(test::give_to_unprivileged_user(base_));

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::geteuid() == 0 &&
          (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        ::_exit(1);
      }
      const fs::path closed = c.parent ? parent : target;
      auto moved = set_custom_root_dir(target.string(), true, {}, [&](const std::string& step) {
        if (step == "recorded" && ::chmod(closed.c_str(), c.mode) != 0) ::_exit(2);
      });
      auto lease = RootLease::for_writer();
      const Json answer{{"moved", moved ? *moved : Json(moved.error())},
                        {"lease", lease ? Json(nullptr) : Json(lease.error())}};
      ::_exit(zv::data::write_file(answer_file, answer.dump()) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    fs::permissions(parent, fs::perms::owner_all);
    fs::permissions(target, fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const Json answer = Json::parse(read_file(answer_file));
    const Json& moved = answer["moved"];
    ASSERT_TRUE(moved.is_object()) << moved.dump();

    EXPECT_EQ(moved["moved"], Json::array({"workspaces", "logs", "state.json"}));
    EXPECT_EQ(moved["customRoot"], target.string());
    EXPECT_EQ(moved["currentRoot"], (c.unseen ? old_root : target).string());
    EXPECT_EQ(zelmorvin_root_dir(), target);
    EXPECT_EQ(read_file(target / "workspaces/w/.env"), "KEY=old");
    // The old copies of items not known to be in the new root are set aside, not removed: no
    // later move takes them for a root's data, and nothing is lost.
    std::vector<std::string> kept_paths;
    if (c.unlisted) {
      for (const char* item : {"workspaces", "logs", "state.json"}) {
        kept_paths.push_back((old_root / (std::string(item) + ".kept-after-move")).string());
      }
      EXPECT_EQ(read_file(old_root / "workspaces.kept-after-move/w/.env"), "KEY=old");
    } else {
      EXPECT_EQ(read_file(target / "logs/a.log"), "log");
    }
    if (c.unopened) kept_paths.push_back(move_staging_dir(target).string());
    std::vector<std::string> said;
    for (const auto& kept : moved["kept"]) {
      said.push_back(kept["path"]);
      // Each says why in words naming the place that cannot be read, never the root as an item.
      const std::string why = kept["reason"];
      EXPECT_NE(why.find(target.string()), std::string::npos) << why;
      EXPECT_NE(why.find(c.unlisted && said.size() <= 3 ? "无法确认" : "无法读取所在目录"),
                std::string::npos)
          << why;
    }
    EXPECT_EQ(said, kept_paths) << moved.dump();
    EXPECT_FALSE(fs::exists(old_root / "workspaces"));

    if (c.lock_refused) {
      ASSERT_TRUE(answer["lease"].is_string()) << answer.dump();
      const std::string refused = answer["lease"];
      EXPECT_NE(refused.find("无法读写锁文件"), std::string::npos) << refused;
      EXPECT_NE(refused.find((target / "root_lease_gate.lock").string()), std::string::npos)
          << refused;
      EXPECT_EQ(refused.find("failed:"), std::string::npos) << refused;
    } else {
      EXPECT_EQ(answer["lease"], nullptr) << answer.dump();
    }
  }
}

TEST_F(RootMoveTest, ValidationMessages) {
  auto relative = set_custom_root_dir("rel/dir", false);
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error(), "请使用绝对路径（如 D:\\MyData\\.zelmorvin 或 /data/zelmorvin）");
  write_file(base_ / "file", "x");
  auto file = set_custom_root_dir((base_ / "file").string(), false);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "指定的路径已存在但不是目录");
  auto under_file = set_custom_root_dir((base_ / "file/sub").string(), false);
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error(), "无法创建目标目录: Not a directory (os error 20)");
  EXPECT_FALSE(fs::exists(default_root() / "root_config.json"));

  fs::create_directories(root_ / "workspaces/w");
  auto inside = set_custom_root_dir((root_ / "workspaces/w/new").string(), true);
  ASSERT_FALSE(inside);
  EXPECT_EQ(inside.error(), "目标路径位于当前数据目录的 workspaces 文件夹内，无法迁移");
  EXPECT_FALSE(fs::exists(default_root() / "root_config.json"));
  EXPECT_FALSE(fs::exists(root_ / "workspaces/w/new")) << "refused before anything is created";

  // The same root (with a trailing slash) is no move: nothing is copied or recorded.
  write_file(root_ / "state.json", "{}");
  auto same = set_custom_root_dir(root_.string() + "/", true);
  ASSERT_FALSE(same);
  EXPECT_EQ(same.error(), "目标路径与当前路径相同");
  EXPECT_TRUE(fs::exists(root_ / "state.json"));
  EXPECT_FALSE(fs::exists(default_root() / "root_config.json"));
}
// The move's check answers what the move then does, for each kind of target: it refuses in the
// move's own words what the move refuses (a target it cannot make or write into among them, a
// link that leads nowhere, a path the system cannot take, the root itself under another
// spelling), and takes what the move takes (a target whose parents are not there yet is measured
// where they will be made).
TEST_F(RootMoveTest, TheCheckAnswersWhatTheMoveDoesForEachTarget) {
  struct Case {
    std::string name;
    std::function<fs::path(const fs::path& base, const fs::path& root)> target;
    std::string refused;  // none: the move goes ahead; "{base}" stands for the case's folder
    // `base`/locked is a folder the move's user cannot write into.
    bool locked = false;
  };
  const std::string denied = "Permission denied (os error 13)";
  const Case cases[] = {
      {"a file",
       [](const fs::path& base, const fs::path&) {
         write_file(base / "file", "x");
         return base / "file";
       },
       "指定的路径已存在但不是目录"},
      {"below a file",
       [](const fs::path& base, const fs::path&) {
         write_file(base / "file", "x");
         return base / "file/sub";
       },
       "无法创建目标目录: Not a directory (os error 20)"},
      {"in the root's workspaces",
       [](const fs::path&, const fs::path& root) { return root / "workspaces/sub/new"; },
       "目标路径位于当前数据目录的 workspaces 文件夹内，无法迁移"},
      {"in the root's workspaces by a link",
       [](const fs::path& base, const fs::path& root) {
         fs::create_directory_symlink(root / "workspaces", base / "link");
         return base / "link/new";
       },
       "目标路径位于当前数据目录的 workspaces 文件夹内，无法迁移"},
      {"in a folder the user cannot write into",
       [](const fs::path& base, const fs::path&) { return base / "locked/new"; },
       "无法创建目标目录: " + denied, true},
      {"a folder the user cannot write into",
       [](const fs::path& base, const fs::path&) { return base / "locked"; },
       "目标目录无写入权限: " + denied, true},
      {"a link that leads nowhere",
       [](const fs::path& base, const fs::path&) {
         fs::create_symlink(base / "nowhere", base / "link");
         return base / "link";
       },
       "无法创建目标目录: {base}/link 是指向不存在位置的链接"},
      {"below a link that leads nowhere",
       [](const fs::path& base, const fs::path&) {
         fs::create_symlink("nowhere", base / "link");
         return base / "link/new";
       },
       "无法创建目标目录: {base}/link 是指向不存在位置的链接"},
      {"a name longer than the system takes",
       [](const fs::path& base, const fs::path&) { return base / std::string(256, 'n'); },
       "无法解析数据目录路径 {base}/" + std::string(256, 'n') +
           ": File name too long (os error 36)"},
      {"a path longer than the system takes",
       [](const fs::path& base, const fs::path&) { return deep(base, 21); },
       "无法创建目标目录: File name too long (os error 36)"},
      {"the root through \"..\"",
       [](const fs::path&, const fs::path& root) { return root / ".." / root.filename(); },
       "目标路径与当前路径相同"},
      {"a link to the root",
       [](const fs::path& base, const fs::path& root) {
         fs::create_directory_symlink(root, base / "alias");
         return base / "alias";
       },
       "目标路径与当前路径相同"},
      {"below two folders not there yet",
       [](const fs::path& base, const fs::path&) { return base / "a/b/new"; }, ""},
      {"a folder of the user's in the root",
       [](const fs::path&, const fs::path& root) {
         write_file(root / "mine/notes.txt", "mine");
         return root / "mine";
       },
       ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = std::to_string(n++);
    const fs::path root = fresh_default_root("home-" + tag);
    const auto files = fill(root);
    const fs::path base = base_ / ("place-" + tag);
    fs::create_directories(base);
    const fs::path target = c.target(base, root);
    ASSERT_TRUE(test::give_to_unprivileged_user(base_));
    if (c.locked) {
      // Made by root when the tests run as root, so the move's user cannot write into it.
      fs::create_directories(base / "locked");
      ::chmod((base / "locked").c_str(), 0555);
    }

    auto checked =
        test::invoke_unprivileged("preflight_migrate_root", {{"targetPath", target.string()}});
    ASSERT_TRUE(checked && checked->status.success()) << (checked ? checked->err : "");
    const Json verdict = Json::parse(checked->out);
    std::string refused = c.refused;
    if (const size_t at = refused.find("{base}"); at != std::string::npos) {
      refused.replace(at, 6, base.string());
    }
    auto moved = test::invoke_unprivileged("set_custom_root_dir",
                                           {{"path", target.string()}, {"migrate", true}});
    ASSERT_TRUE(moved) << moved.error();
    if (c.refused.empty()) {
      EXPECT_EQ(verdict["canMigrate"], true) << verdict.dump();
      EXPECT_TRUE(moved->status.success()) << moved->err;
      expect_holds(target, files);
    } else {
      EXPECT_EQ(verdict["canMigrate"], false);
      EXPECT_EQ(verdict["reason"], refused);
      EXPECT_EQ(moved->err, refused + "\n");
      expect_holds(root, files);
      EXPECT_EQ(zelmorvin_root_dir(), root) << "recorded";
    }
  }
}

// A tree the move could not copy whole is refused before anything is made, whichever moved folder
// holds it, by the check and the move in the same words: a path the copy would write past the
// system's length limit at the longer target, a folder deeper than the copy handles (a little
// deeper, or thousands of levels). Nothing is recorded or removed, no target folder is left, and
// the words quote only a bounded part of a path.
TEST_F(RootMoveTest, ATreeTheMoveCannotCopyWholeIsRefusedByTheCheckAndTheMove) {
  // `levels` nested folders named `name` below `base`, made one below the other (a path of them
  // may be longer than the system takes).
  auto nest = [](const fs::path& base, const std::string& name, size_t levels) {
    fs::create_directories(base);
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
    for (size_t i = 0; i < levels && fd >= 0; ++i) {
      ::mkdirat(fd, name.c_str(), 0755);
      const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = next;
    }
    if (fd >= 0) ::close(fd);
  };
  // A target of `length` characters below `place`, in names the system takes.
  auto of_length = [](const fs::path& place, size_t length) {
    fs::path target = place;
    while (target.native().size() + 1 < length) {
      target /= std::string(std::min<size_t>(200, length - target.native().size() - 1), 'l');
    }
    return target;
  };
  struct Case {
    std::string shape;
    std::function<void(const fs::path& item)> make;
    std::function<fs::path(const fs::path& place)> target;  // in the case's folder
    std::string refused;
    std::vector<const char*> dirs;  // the moved folders it is tried in
  };
  const std::string too_long = "目标路径过长：迁移会写入长达 ";
  const std::string too_deep = " 的文件夹层级超过 256 层，迁移无法处理，未做任何更改。";
  const std::vector<const char*> every_dir(std::begin(kMovedDirs), std::end(kMovedDirs));
  auto below = [](const fs::path& relative) {
    return [relative](const fs::path& place) { return place / relative; };
  };
  const Case cases[] = {
      {"a path past the length limit at the target",
       [](const fs::path& item) { fs::create_directories(deep(item, 18)); }, below(deep("t", 4)),
       too_long, every_dir},
      {"a target of 4,059 characters",
       [](const fs::path&) {},
       [&](const fs::path& place) { return of_length(place, 4059); },
       too_long,
       {"workspaces"}},
      {"a folder deeper than the copy handles",
       [&](const fs::path& item) { nest(item, "a", 257); },
       below("t"),
       too_deep,
       {"venv", "bin"}},
      {"a tree of 3,000 levels",
       [&](const fs::path& item) { nest(item, "a", 3000); },
       below("t"),
       too_deep,
       {"workspaces"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    for (const char* dir : c.dirs) {
      SCOPED_TRACE(c.shape + " in " + dir);
      const std::string tag = std::to_string(n++);
      const fs::path old_root = fresh_default_root("home-" + tag);
      const auto files = fill(old_root);
      c.make(old_root / dir);
      const fs::path place = base_ / ("place-" + tag);
      const fs::path target = c.target(place);

      auto checked = test::invoke("preflight_migrate_root", {{"targetPath", target.string()}});
      ASSERT_TRUE(checked) << checked.error();
      auto moved = set_custom_root_dir(target.string(), true);
      ASSERT_FALSE(moved);
      EXPECT_NE(moved.error().find(c.refused), std::string::npos) << moved.error();
      EXPECT_EQ((*checked)["reason"], moved.error());
      EXPECT_EQ((*checked)["canMigrate"], false);
      EXPECT_LT(moved.error().size(), 2 * kQuotedBytes) << "a bounded part of a path";
      EXPECT_FALSE(fs::exists(old_root / "root_config.json"));
      EXPECT_FALSE(fs::exists(old_root / "root_move.json"));
      expect_holds(old_root, files);
      EXPECT_FALSE(fs::exists(place)) << "nothing left behind";
      // Too deep for a removal by path.
      auto home = open_dir(old_root, Links::Refuse);
      ASSERT_TRUE(home);
      EXPECT_TRUE(remove_below(home->get(), dir).removed());
    }
  }
}

// A small disk too full for the move is refused by the check and by the move in the same words: the
// move measures what it copies as the check does, before it makes anything there. The disk is a
// small file system of the test's own, mounted in a mount namespace of its own.
ZV_MOUNT_INNER_TEST_F(RootMoveTest, ASmallDiskIsRefusedByTheCheckAndTheMoveAlikeInside) {
  const fs::path disk = base_ / "disk";
  fs::create_directories(disk);
  ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m"), 0) << std::strerror(errno);
  const fs::path old_root = fresh_default_root("home");
  auto files = fill(old_root);
  files["workspaces/w/big.bin"] = std::string(1 << 20, 'b');
  write_file(old_root / "workspaces/w/big.bin", files["workspaces/w/big.bin"]);
  for (const fs::path& target : {disk / "new", disk / "a/b", disk}) {
    SCOPED_TRACE(target);
    auto checked = test::invoke("preflight_migrate_root", {{"targetPath", target.string()}});
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ((*checked)["canMigrate"], false);
    const std::string reason = (*checked)["reason"];
    EXPECT_TRUE(reason.starts_with("目标磁盘空间不足（需要 ")) << reason;
    auto moved = set_custom_root_dir(target.string(), true);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), reason);
    expect_holds(old_root, files);
    EXPECT_EQ(zelmorvin_root_dir(), old_root);
    EXPECT_TRUE(fs::is_empty(disk)) << "nothing made on the disk";
  }
  ::umount2(disk.c_str(), MNT_DETACH);
}

TEST_F(RootMoveTest, ASmallDiskIsRefusedByTheCheckAndTheMoveAlike) {
  if (!test::mount_namespace_available()) GTEST_SKIP() << "no private mount namespace here";
  auto ran = test::run_test_in_mount_namespace(
      "RootMoveTest.ASmallDiskIsRefusedByTheCheckAndTheMoveAlikeInside");
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_TRUE(ran->status.success()) << ran->out << ran->err;
  EXPECT_NE(ran->out.find("[  PASSED  ] 1 test"), std::string::npos) << ran->out << ran->err;
}

// A move killed while it copies (here by the file-size limit, part way into a file) and then
// retried: the root in use keeps every file meanwhile, and the retry copies everything instead
// of adopting what the killed move had copied.
TEST_F(RootMoveTest, AMoveKilledWhileCopyingIsNotAdopted) {
  fs::path old_root = fresh_default_root("home");
  auto files = fill(old_root);
  for (int i = 0; i < 200; ++i) {
    std::string rel = "workspaces/w1/notes/n" + std::to_string(i);
    files[rel] = rel;
    write_file(old_root / rel, rel);
  }
  files["workspaces/w1/big.bin"] = std::string(2 << 20, 'b');
  write_file(old_root / "workspaces/w1/big.bin", files["workspaces/w1/big.bin"]);
  fs::path target = base_ / "target";
  Json move{{"path", target.string()}, {"migrate", true}};

  auto killed =
      test::bounded_invoke("set_custom_root_dir", move, base_, {.file_bytes = uint64_t{1} << 20});
  ASSERT_EQ(killed.status.signal, SIGXFSZ) << killed.status.describe() << killed.err;
  EXPECT_EQ(data::zelmorvin_root_dir(), old_root);
  expect_holds(old_root, files);

  auto retried = test::invoke("set_custom_root_dir", move);
  ASSERT_TRUE(retried) << retried.error();
  EXPECT_EQ(data::zelmorvin_root_dir(), target);
  expect_holds(target, files);
  expect_none_of_the_items(old_root);
  EXPECT_FALSE(fs::exists(move_staging_dir(target)));
  EXPECT_FALSE(fs::exists(old_root / "root_move.json"));
}

// A move killed after any lasting step and then retried, to the same target or another: the
// root in use holds every file all along; the retry finishes the move, and a target the killed
// move did not record keeps nothing of it. "naming" is the moment an item is about to be named
// in the journal: until it is, the item has not reached the target. A staging folder made just
// before the kill, still empty, goes with the next move wherever it goes.
TEST_F(RootMoveTest, AKilledMoveIsFinishedOrTakenBackByTheNextMove) {
  struct Case {
    std::string killed_after;
    bool same_target;
  };
  const Case cases[] = {
      {"made staging", false},    {"made staging", true},       {"copied workspaces", true},
      {"copied venv", true},      {"copied cli.json", false},   {"naming workspaces", false},
      {"naming run", true},       {"naming state.json", false}, {"placed workspaces", true},
      {"placed logs", false},     {"placed state.json", true},  {"placed cli.json", true},
      {"placed cli.json", false}, {"recorded", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.killed_after + (c.same_target ? ", same target" : ", other target"));
    fs::path old_root = fresh_default_root("home-" + std::to_string(n));
    auto files = fill(old_root);
    fs::path target = base_ / ("target-" + std::to_string(n));
    fs::path other = base_ / ("other-" + std::to_string(n++));

    ASSERT_NO_FATAL_FAILURE(test::interrupted_move(target, c.killed_after));
    expect_holds(data::zelmorvin_root_dir(), files);

    fs::path retry = c.same_target ? target : other;
    auto moved = set_custom_root_dir(retry.string(), true);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(data::zelmorvin_root_dir(), retry);
    expect_holds(retry, files);
    expect_none_of_the_items(old_root);
    if (!c.same_target) expect_none_of_the_items(target);
    EXPECT_FALSE(fs::exists(move_staging_dir(target)));
    EXPECT_FALSE(fs::exists(move_staging_dir(retry)));
    EXPECT_FALSE(fs::exists(old_root / "root_move.json"));
  }
}

// A move killed part way is settled when the program next starts, whatever comes after: one
// killed before it was recorded is taken back (its staging folder and what it placed go, the
// record ends, the old root stays in use with every file); one killed once recorded is finished
// (the old copies go). The program's log says it was done. A new root made inside the old one
// is settled the same way.
TEST_F(RootMoveTest, AKilledMoveIsSettledAtTheNextStart) {
  struct Case {
    std::string step;
    bool inside_old_root;
  };
  const Case cases[] = {{"made staging", false}, {"copied venv", false}, {"naming run", false},
                        {"placed logs", false},  {"recorded", false},    {"placed logs", true},
                        {"recorded", true}};
  int n = 0;
  for (const auto& [step, inside_old_root] : cases) {
    SCOPED_TRACE(step + (inside_old_root ? ", into a folder of the old root" : ""));
    const std::string tag = std::to_string(n++);
    const fs::path old_root = fresh_default_root("home-" + tag);
    const auto files = fill(old_root);
    const fs::path target = inside_old_root ? old_root / "mine" : base_ / ("target-" + tag);
    ASSERT_NO_FATAL_FAILURE(test::interrupted_move(target, step));
    const fs::path in_use = zelmorvin_root_dir();

    shell::startup_reconcile();
    EXPECT_EQ(zelmorvin_root_dir(), in_use);
    expect_holds(in_use, files);
    expect_none_of_the_items(in_use == target ? old_root : target);
    EXPECT_FALSE(fs::exists(move_staging_dir(target)));
    EXPECT_FALSE(fs::exists(old_root / "root_move.json"));
    EXPECT_NE(read_file(in_use / "logs/autostart.log").find("已处理上次未完成的数据目录迁移"),
              std::string::npos);
  }
}

// A rollback of a killed move that is itself killed part way (here at its first removal) is
// finished by the next settling, which also removes the folders the move made on the way to its
// target, proven by the move's record: nothing of the move is left, not even an empty folder. A
// target folder that was there before the move, or that holds something of the user's by then,
// stays.
TEST_F(RootMoveTest, ARollbackKilledPartWayLeavesNothingOfTheMoveAfterTheNextSettling) {
  struct Case {
    std::string shape;
    bool target_there_before;
    bool user_file_after;  // the user puts a file into the target after the kills
  };
  const Case cases[] = {
      {"a target the move made", false, false},
      {"a target the user had", true, false},
      {"a target the move made, holding a file of the user's by then", false, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    const std::string tag = std::to_string(n++);
    const fs::path old_root = fresh_default_root("home-" + tag);
    const auto files = fill(old_root);
    const fs::path target = base_ / ("place-" + tag) / "new/target";
    if (c.target_there_before) fs::create_directories(target);
    ASSERT_NO_FATAL_FAILURE(test::interrupted_move(target, "placed logs"));

    // The start's settling, killed at its first removal.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      set_before_removal([](const std::string&) { ::_exit(42); });
      shell::startup_reconcile();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << "never removed anything";
    ASSERT_TRUE(fs::exists(old_root / "root_move.json"));
    if (c.user_file_after) write_file(target / "mine.txt", "mine");

    shell::startup_reconcile();
    EXPECT_EQ(zelmorvin_root_dir(), old_root);
    expect_holds(old_root, files);
    EXPECT_FALSE(fs::exists(old_root / "root_move.json"));
    if (c.target_there_before) {
      EXPECT_TRUE(fs::is_directory(target));
      EXPECT_TRUE(fs::is_empty(target));
    } else if (c.user_file_after) {
      EXPECT_EQ(read_file(target / "mine.txt"), "mine");
      expect_none_of_the_items(target);
    } else {
      EXPECT_FALSE(fs::exists(base_ / ("place-" + tag))) << "the folders the move made go";
    }
  }
}

// The program's start settles a killed move beside the page, which is answered meanwhile: its first
// read says that the settling runs, and the end says what was done and where the data is, by an
// event to a page that heard it run, or by the first read to one that did not. The settling is
// held at its first removal until the page has read.
TEST_F(RootMoveTest, TheStartAnswersThePageWhileItSettlesAKilledMove) {
  struct Case {
    std::string step;  // where the move was killed
    bool page_read_while_running;
  };
  const Case cases[] = {
      {"placed logs", true},
      {"placed logs", false},
      {"recorded", true},
      {"recorded", false},
  };
  // Told the start's events, each as it comes.
  class Sink : public EventSink {
   public:
    void emit(const std::string& event, const Json& payload) override {
      std::lock_guard lock(mutex_);
      if (event == shell::kStartNoticeEvent) ended.push_back(payload);
    }
    bool send_channel(uint32_t, const Json&) override { return false; }
    std::vector<Json> ended;

   private:
    std::mutex mutex_;
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step + (c.page_read_while_running ? ", the page read while it ran" : ""));
    const std::string tag = std::to_string(n++);
    const fs::path old_root = fresh_default_root("home-" + tag);
    fill(old_root);
    const fs::path target = base_ / ("target-" + tag);
    ASSERT_NO_FATAL_FAILURE(test::interrupted_move(target, c.step));
    const bool finished = c.step == "recorded";

    std::mutex gate;
    std::condition_variable changed;
    bool reached = false, released = false;
    set_before_removal([&](const std::string&) {
      std::unique_lock lock(gate);
      reached = true;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
    });
    Sink sink;
    test::FakeDesktopHost host;
    ASSERT_TRUE(shell::run_startup_hook({}, "1.0.0", sink, host));
    {
      std::unique_lock lock(gate);
      changed.wait(lock, [&] { return reached; });
    }
    // The start went on: the tray is there, and the page is answered.
    EXPECT_EQ(host.calls().front(), "setup_tray");
    if (c.page_read_while_running) {
      auto info = test::invoke("get_platform_info");
      ASSERT_TRUE(info) << info.error();
      EXPECT_EQ((*info)["startNotice"]["running"], true) << info->dump();
      EXPECT_FALSE((*info)["startNotice"]["text"].get<std::string>().empty());
    }
    {
      std::lock_guard lock(gate);
      released = true;
    }
    changed.notify_all();
    shell::wait_for_start_settling();
    set_before_removal(nullptr);

    auto info = test::invoke("get_platform_info");
    ASSERT_TRUE(info);
    Json end;
    if (c.page_read_while_running) {
      ASSERT_EQ(sink.ended.size(), 1u);
      end = sink.ended[0];
      EXPECT_FALSE(info->contains("startNotice")) << "told once";
    } else {
      EXPECT_TRUE(sink.ended.empty());
      end = info->value("startNotice", Json());
      EXPECT_FALSE(end.contains("running"));
    }
    const fs::path in_use = finished ? target : old_root;
    EXPECT_EQ(zelmorvin_root_dir(), in_use);
    EXPECT_EQ(end["failed"], false) << end.dump();
    const std::string text = end["text"];
    EXPECT_TRUE(text.starts_with(
        std::string("已处理上次未完成的数据目录迁移：") +
        (finished ? "迁移已完成，数据现在在 " : "迁移已撤销，数据仍在原数据目录 ") +
        in_use.string()))
        << text;
    EXPECT_EQ(read_file(in_use / "workspaces/sub/f0"), "workspaces/sub/f0");
    EXPECT_FALSE(fs::exists(old_root / "root_move.json"));
  }
}

// The same for a move killed while it copied a large folder (a size limit ends it there): what
// it copied goes at the next start.
TEST_F(RootMoveTest, AMoveKilledWhileCopyingLeavesNothingAfterTheNextStart) {
  const fs::path old_root = fresh_default_root("home");
  auto files = fill(old_root);
  files["workspaces/w1/big.bin"] = std::string(2 << 20, 'b');
  write_file(old_root / "workspaces/w1/big.bin", files["workspaces/w1/big.bin"]);
  const fs::path target = base_ / "target";
  auto killed =
      test::bounded_invoke("set_custom_root_dir", {{"path", target.string()}, {"migrate", true}},
                           base_, {.file_bytes = uint64_t{1} << 20});
  ASSERT_EQ(killed.status.signal, SIGXFSZ) << killed.status.describe() << killed.err;
  ASSERT_TRUE(fs::exists(move_staging_dir(target)));

  shell::startup_reconcile();
  EXPECT_EQ(zelmorvin_root_dir(), old_root);
  expect_holds(old_root, files);
  EXPECT_FALSE(fs::exists(move_staging_dir(target)));
  EXPECT_FALSE(fs::exists(old_root / "root_move.json"));
  EXPECT_FALSE(fs::exists(old_root / "root_move.json.entries"));
}

// What the settling of a killed move keeps is never taken for the data of the root the next move
// goes to. The user's editor saved a file into the copy that was not in use (the old root's once
// the move was recorded, the target's placed one before), or changed one of the move's files
// there in place. The settling keeps that file with the item it lies in (or the file itself), set
// aside under another name and named, and the next move carries the data in use whole, whether
// the settling came with that move, at the next start or with a clean-up.
TEST_F(RootMoveTest, WhatASettlingKeptIsNeverTakenForTheNextRootsData) {
  struct Case {
    std::string name;
    std::string step;  // where the move was killed
    SettledBy settled;
    fs::path saved = "workspaces/sub/new.md";  // what the editor saved, in its item
  };
  const Case cases[] = {
      {"recorded, settled by the move home", "recorded", SettledBy::ByTheNextMove},
      {"recorded, settled at the next start", "recorded", SettledBy::AtStart},
      {"recorded, settled by a clean-up", "recorded", SettledBy::ByACleanUp},
      {"placed, taken back by the move into the same folder", "placed workspaces",
       SettledBy::ByTheNextMove},
      {"placed, taken back at the next start", "placed state.json", SettledBy::AtStart},
      {"placed, taken back by a clean-up", "placed cli.json", SettledBy::ByACleanUp},
      {"recorded, a file changed in place, settled at the next start", "recorded",
       SettledBy::AtStart, "state.json"},
      {"recorded, a file changed in place, settled by a clean-up", "recorded",
       SettledBy::ByACleanUp, "cli.json"},
      {"placed, a file changed in place, taken back by the move into the same folder",
       "placed cli.json", SettledBy::ByTheNextMove, "state.json"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = std::to_string(n++);
    const fs::path old_root = fresh_default_root("home-" + tag);
    const auto files = fill(old_root);
    const fs::path target = base_ / ("target-" + tag);
    ASSERT_NO_FATAL_FAILURE(test::interrupted_move(target, c.step));
    const fs::path in_use = zelmorvin_root_dir();
    // The copy the user was not on: where the next move goes.
    const fs::path next = in_use == target ? old_root : target;
    write_file(next / c.saved, "saved later");

    std::string said = settle(c.settled, in_use);  // what the settling answered or logged
    const Json move{{"path", next == old_root ? Json(nullptr) : Json(next.string())},
                    {"migrate", true}};
    auto moved = test::invoke("set_custom_root_dir", move);
    ASSERT_TRUE(moved) << moved.error();
    if (c.settled == SettledBy::ByTheNextMove) said = (*moved)["kept"].dump();

    EXPECT_EQ(zelmorvin_root_dir(), next);
    expect_holds(next, files);
    const fs::path item = *c.saved.begin();
    const fs::path aside_item = next / (item.string() + ".kept-after-move");
    const fs::path aside =
        c.saved == item ? aside_item : aside_item / c.saved.lexically_relative(item);
    EXPECT_EQ(read_file(aside), "saved later");
    EXPECT_NE(read_file(next / c.saved), "saved later");
    EXPECT_NE(said.find(aside.string()), std::string::npos) << said;
    expect_none_of_the_items(in_use);
    EXPECT_FALSE(fs::exists(old_root / "root_move.json"));
  }
}

// A file the move placed (state.json, cli.json) is known as the move's own by what the move wrote,
// not by a time its own rename into place changed: a move killed once it placed one is taken back
// whole, wherever it is settled, and nothing of it is set aside or said to be another's. A file
// changed in place since, with its size and time of last change as they were, is not the move's:
// it stays, set aside and named.
TEST_F(RootMoveTest, AFileTheMovePlacedIsKnownAsPlaced) {
  struct Case {
    std::string step;  // where the move was killed
    SettledBy settled;
    std::string changed;  // a placed file then changed in place ("" for none)
  };
  const Case cases[] = {
      {"placed state.json", SettledBy::AtStart, ""},
      {"placed state.json", SettledBy::ByTheNextMove, ""},
      {"placed state.json", SettledBy::ByACleanUp, ""},
      {"placed cli.json", SettledBy::AtStart, ""},
      {"placed cli.json", SettledBy::ByTheNextMove, ""},
      {"naming cli.json", SettledBy::ByACleanUp, ""},
      {"placed cli.json", SettledBy::AtStart, "state.json"},
      {"placed cli.json", SettledBy::ByTheNextMove, "cli.json"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step + ", settled " +
                 (c.settled == SettledBy::AtStart      ? "at the next start"
                  : c.settled == SettledBy::ByACleanUp ? "by a clean-up"
                                                       : "by the next move") +
                 (c.changed.empty() ? "" : ", " + c.changed + " changed in place"));
    const std::string tag = std::to_string(n++);
    const fs::path old_root = fresh_default_root("home-" + tag);
    const auto files = fill(old_root);
    const fs::path target = base_ / ("target-" + tag);
    ASSERT_NO_FATAL_FAILURE(test::interrupted_move(target, c.step));
    ASSERT_EQ(zelmorvin_root_dir(), old_root);
    if (!c.changed.empty()) {
      // Another content of the same size, its time of last change put back.
      const fs::path placed = target / c.changed;
      struct stat st;
      ASSERT_EQ(::stat(placed.c_str(), &st), 0);
      std::string other = read_file(placed);
      ASSERT_FALSE(other.empty());
      other[0] = other[0] == 'x' ? 'y' : 'x';
      { std::ofstream(placed, std::ios::binary | std::ios::in) << other; }
      const struct timespec times[2] = {st.st_atim, st.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, placed.c_str(), times, 0), 0);
    }

    std::string said = settle(c.settled, old_root);  // what the settling answered or logged
    if (c.settled == SettledBy::ByTheNextMove) {
      auto moved =
          test::invoke("set_custom_root_dir", {{"path", target.string()}, {"migrate", true}});
      ASSERT_TRUE(moved) << moved.error();
      said = (*moved)["kept"].dump();
    }
    const fs::path in_use = zelmorvin_root_dir();
    expect_holds(in_use, files);
    EXPECT_FALSE(fs::exists(old_root / "root_move.json"));
    for (const char* item : {"state.json", "cli.json"}) {
      const fs::path aside = target / (std::string(item) + ".kept-after-move");
      if (item == c.changed) {
        EXPECT_TRUE(fs::exists(aside)) << aside;
        EXPECT_NE(said.find(aside.string()), std::string::npos) << said;
      } else {
        EXPECT_FALSE(fs::exists(aside)) << aside;
      }
    }
    if (c.changed.empty()) {
      EXPECT_EQ(said.find("不是该迁移所建"), std::string::npos) << said;
      if (c.settled != SettledBy::ByTheNextMove) expect_none_of_the_items(target);
    }
  }
}

// A move killed once the target was recorded, after which the program wrote into the new root
// as it always does (a temporary file and a rename give state.json or cli.json a new identity):
// the next change of the root finishes the move and goes ahead, here back to the old root, and
// what the user did meanwhile is where they are. A clean-up in the new root settles the move
// first, so what it removed stays removed after the move home.
TEST_F(RootMoveTest, ARecordedMoveSettlesAfterTheProgramsOwnWritesIntoItsTarget) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& target)> act;
    std::function<bool(const fs::path& root)> holds;  // what the act left, moved back
    std::vector<std::string> gone;  // items the act removed: none of them comes back
  };
  auto run = [](const std::string& command, const Json& payload) {
    return [=](const fs::path&) {
      auto done = test::invoke(command, payload);
      ASSERT_TRUE(done) << done.error();
    };
  };
  auto state_has = [](const std::string& text) {
    return [text](const fs::path& root) {
      return read_file(root / "state.json").find(text) != std::string::npos;
    };
  };
  const Case cases[] = {
      {"set_auto_update", run("set_auto_update", {{"enabled", false}}),
       state_has("\"autoUpdate\": false")},
      {"create_workspace",
       run("create_workspace", {{"id", "fresh"}, {"name", "Fresh"}, {"setCurrent", true}}),
       [&](const fs::path& root) {
         return fs::is_directory(root / "workspaces/fresh") && state_has("fresh")(root);
       }},
      {"register_cli", run("register_cli", {{"commands", {"zv"}}, {"addToPath", false}}),
       [](const fs::path& root) {
         return fs::exists(root / "bin/zv") &&
                read_file(root / "cli.json").find("\"zv\"") != std::string::npos;
       }},
      // The environment set up anew: its folder is another one than the move placed.
      {"a new environment",
       [](const fs::path& target) {
         fs::rename(target / "venv", target / "venv-old");
         fs::remove_all(target / "venv-old");
         write_file(target / "venv/new", "new");
         fs::create_directories(target / "venv/bin");
         fs::create_symlink("/usr/bin/python3", target / "venv/bin/python");
       },
       [](const fs::path& root) { return read_file(root / "venv/new") == "new"; }},
      {"cleanup_old_environment",
       run("cleanup_old_environment", {{"cleanVenv", true}, {"cleanRuntime", true}}),
       [](const fs::path&) { return true; },
       {"venv", "runtime"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = std::to_string(n++);
    fs::path old_root = fresh_default_root("home-" + tag);
    auto files = fill(old_root);
    const fs::path target = base_ / ("target-" + tag);
    ASSERT_NO_FATAL_FAILURE(test::interrupted_move(target, "recorded"));
    ASSERT_EQ(zelmorvin_root_dir(), target);
    ASSERT_NO_FATAL_FAILURE(c.act(target));

    auto moved_back = test::invoke("set_custom_root_dir", {{"path", nullptr}, {"migrate", true}});
    ASSERT_TRUE(moved_back) << moved_back.error();
    EXPECT_EQ(zelmorvin_root_dir(), old_root);
    EXPECT_TRUE(c.holds(old_root));
    for (const char* rewritten :
         {"state.json", "cli.json", "venv/sub/f0", "venv/sub/f1", "venv/sub/f2"}) {
      files.erase(rewritten);
    }
    EXPECT_EQ((*moved_back)["kept"], Json::array()) << moved_back->dump();
    for (const auto& item : c.gone) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(old_root / item))) << item;
      std::erase_if(files, [&](const auto& file) { return file.first.starts_with(item + "/"); });
    }
    expect_holds(old_root, files, c.gone);
    expect_none_of_the_items(target);
    EXPECT_FALSE(fs::exists(move_staging_dir(target)));
    EXPECT_FALSE(fs::exists(old_root / "root_move.json"));
  }
}

// A journal is acted on only where it names a move of this program between its own places. Each
// shape here is planted as a file and met by the next change of the root: nothing is removed for
// it, neither in the folders it names nor in the root in use; the places it names are named in
// the answer as kept, the journal ends, and the change goes ahead.
TEST_F(RootMoveTest, AJournalIsTrustedOnlyWithinItsMovesOwnPlaces) {
  struct Case {
    std::string name;
    bool complete;
    Json items;
    Json placed;
    bool source_is_victim;    // else the root in use
    bool victim_has_staging;  // a folder of that name, made by the user
    bool root_from_environment;
  };
  const Json workspaces = Json::array({"workspaces"});
  const Case cases[] = {
      {"rollback where no staging folder is", false, workspaces, workspaces, false, false, false},
      {"rollback of a name that is no item",
       false,
       {"Documents"},
       {"Documents"},
       false,
       true,
       false},
      {"rollback of an item it never copied", false, workspaces, {"bin"}, false, true, false},
      {"finishing from a folder that was no root",
       true,
       {"bin"},
       Json::array(),
       true,
       false,
       false},
      {"finishing from the root in use", true, workspaces, Json::array(), false, false, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = std::to_string(n++);
    fs::path in_use = fresh_default_root("home-" + tag);
    const fs::path default_root = in_use;
    auto files = fill(in_use);
    // A user's folder holding names like the items.
    const fs::path victim = base_ / ("victim-" + tag);
    const std::map<std::string, std::string> theirs = {
        {"workspaces/mine.txt", "mine"}, {"bin/tool", "tool"}, {"Documents/doc.txt", "doc"}};
    for (const auto& [rel, content] : theirs) write_file(victim / rel, content);
    if (c.victim_has_staging) fs::create_directories(victim / ".zelmorvin_move_staging");
    std::optional<std::string> record;
    fs::path target = victim;
    if (c.complete && c.source_is_victim) target = default_root;  // recorded: the default root
    if (c.root_from_environment) {
      // The recorded root is the victim, yet ZELMORVIN_ROOT keeps the old root in use.
      write_file(default_root / "root_config.json", Json{{"custom_root", victim.string()}}.dump());
      record = victim.string();
      root_var_.emplace("ZELMORVIN_ROOT", in_use.string());
    }
    const Json journal{{"source", (c.source_is_victim ? victim : in_use).string()},
                       {"target", target.string()},
                       {"record", record ? Json(*record) : Json(nullptr)},
                       {"items", c.items},
                       {"placed", c.placed},
                       {"complete", c.complete}};
    write_file(default_root / "root_move.json", journal.dump());

    const fs::path new_root = base_ / ("new-" + tag);
    auto moved =
        test::invoke("set_custom_root_dir", {{"path", new_root.string()}, {"migrate", false}});
    ASSERT_TRUE(moved) << moved.error();
    ASSERT_FALSE((*moved)["kept"].empty()) << moved->dump();
    for (const auto& kept : (*moved)["kept"]) {
      EXPECT_NE(kept["reason"].get<std::string>().find("无法证明它属于该迁移"), std::string::npos)
          << kept.dump();
    }
    EXPECT_FALSE(fs::exists(default_root / "root_move.json"));
    EXPECT_EQ(load_root_config()->custom_root, new_root.string());
    for (const auto& [rel, content] : theirs) {
      EXPECT_EQ(read_file(victim / rel), content) << rel;
    }
    expect_holds(in_use, files);
  }
}

// A journal proves its move by the identities the move recorded: of its staging folder, of each
// item it placed and of each item it copied. A journal the program wrote for other places, with
// each known root in each role, removes nothing; a journal whose places changed after it was
// written (a link or another item in an item's place, no identities at all) leaves what changed
// as it is. Either way the next change of the root names what stays, ends the journal and goes
// ahead, and the data in use keeps every file.
TEST_F(RootMoveTest, AJournalRemovesOnlyWhatItsMoveMadeAndCopied) {
  // A place's role: the old root a finished move clears, the target a rollback clears (named
  // as it is or through a link), or the staging folder (here a link to the root) it clears.
  enum class Role { Source, Target, TargetThroughLink, Staging };
  struct Written {
    std::string name;
    Role role;
    int root;  // 0: the root in use, 1: the default root, 2: the recorded root
  };
  // A place of the program's own stopped move, in its target or its old root.
  struct Place {
    bool in_target;
    std::string relative;
  };
  struct Changed {
    std::string name;
    std::string step;           // where the move stopped
    std::optional<Place> item;  // swapped after the journal was written (none: the journal
                                // loses its identities)
    std::optional<Place> link;  // what it is swapped for a link to, else a folder of the user's
  };
  // Journals the program wrote: of a move stopped once everything was placed, and once recorded.
  auto journal_of = [&](const std::string& tag, const std::string& step) {
    return Json::parse(read_file(stopped_move(tag, step).old_root / "root_move.json"));
  };
  const Json placed = journal_of("placed", "placed cli.json");
  const Json recorded = journal_of("recorded", "recorded");
  const std::string roots[] = {"the root in use", "the default root", "the recorded root"};
  std::vector<Written> written;
  for (int root = 0; root < 3; ++root) {
    written.push_back({roots[root] + " as the source", Role::Source, root});
    written.push_back({roots[root] + " as the target", Role::Target, root});
    written.push_back(
        {roots[root] + " as the target through a link", Role::TargetThroughLink, root});
    written.push_back({roots[root] + " as the staging folder", Role::Staging, root});
  }
  const Place staging{true, ".zelmorvin_move_staging"};
  const Changed changed[] = {
      {"a link in place of a placed item", "placed workspaces", Place{true, "workspaces"},
       Place{false, "workspaces"}},
      {"another folder in place of a placed item", "placed workspaces", Place{true, "workspaces"},
       std::nullopt},
      {"another folder in place of the staging folder", "copied venv", staging, std::nullopt},
      {"a link to the root in use in place of the staging folder", "copied venv", staging,
       Place{false, ""}},
      {"another folder in place of an old item once recorded", "recorded",
       Place{false, "workspaces"}, std::nullopt},
      {"a link in place of an old item once recorded", "recorded", Place{false, "state.json"},
       Place{true, "state.json"}},
      {"a journal without identities", "placed workspaces", std::nullopt, std::nullopt},
  };

  int n = 0;
  // Meets the journal in the default root `default_root` with the next change of the root, which
  // goes ahead and ends the journal; the paths its answer names as kept.
  auto meet = [&](const fs::path& default_root) {
    std::set<std::string> kept;
    auto moved = test::invoke(
        "set_custom_root_dir",
        {{"path", (base_ / ("new-" + std::to_string(n))).string()}, {"migrate", false}});
    EXPECT_TRUE(moved) << moved.error();
    if (moved) {
      for (const auto& entry : (*moved)["kept"]) kept.insert(entry["path"].get<std::string>());
    }
    EXPECT_FALSE(fs::exists(default_root / "root_move.json"));
    return kept;
  };
  for (const auto& c : written) {
    SCOPED_TRACE(c.name);
    const std::string tag = std::to_string(n++);
    const fs::path default_root = fresh_default_root("home-" + tag);
    const fs::path known[] = {base_ / ("in-use-" + tag), default_root, base_ / ("custom-" + tag)};
    root_var_.emplace("ZELMORVIN_ROOT", known[0].string());
    for (const fs::path& root : known) {
      fill(root);
      write_file(root / "root_lease.lock", "");  // as every root the program used has
    }
    write_file(default_root / "root_config.json", Json{{"custom_root", known[2].string()}}.dump());
    const fs::path& root = known[c.root];
    const fs::path& other = known[c.root == 1 ? 2 : 1];
    Json journal = c.role == Role::Source ? recorded : placed;
    journal["source"] = (c.role == Role::Source ? root : other).string();
    journal["target"] = known[2].string();
    journal["record"] = c.role == Role::Source ? Json(known[2].string()) : Json(nullptr);
    if (c.role == Role::Target || c.role == Role::TargetThroughLink) {
      journal["target"] = root.string();
      // the user's, named like a staging folder
      write_file(root / staging.relative / "mine.txt", "mine");
      if (c.role == Role::TargetThroughLink) {
        fs::create_directory_symlink(root, base_ / ("link-" + tag));
        journal["target"] = (base_ / ("link-" + tag)).string();
      }
    } else if (c.role == Role::Staging) {
      const fs::path target = base_ / ("target-" + tag);
      fs::create_directories(target);
      fs::create_directory_symlink(root, target / staging.relative);
      journal["target"] = target.string();
    }
    write_file(default_root / "root_move.json", journal.dump());
    auto before = snapshot(base_);
    before.erase(default_root / "root_move.json");
    before.erase(default_root / "root_config.json");
    EXPECT_FALSE(meet(default_root).empty());
    expect_nothing_removed(before, snapshot(base_));
  }
  root_var_.emplace("ZELMORVIN_ROOT", std::nullopt);
  for (const auto& c : changed) {
    SCOPED_TRACE(c.name);
    const std::string tag = std::to_string(n++);
    const auto [old_root, target] = stopped_move(tag, c.step);
    if (HasFatalFailure()) return;
    auto at = [&](const Place& p) { return (p.in_target ? target : old_root) / p.relative; };
    const fs::path data = zelmorvin_root_dir();
    auto in_use = snapshot(data);
    in_use.erase(old_root / "root_move.json");
    in_use.erase(old_root / "root_move.json.entries");
    in_use.erase(old_root / "root_config.json");
    in_use.erase(move_staging_dir(target));  // the move's own, empty once everything was placed
    if (!c.item) {
      Json journal = Json::parse(read_file(old_root / "root_move.json"));
      for (const char* key : {"staging", "copied", "made"}) journal.erase(key);
      write_file(old_root / "root_move.json", journal.dump());
    } else {
      const fs::path item = at(*c.item);
      fs::rename(item, base_ / ("aside-" + tag));
      if (c.link) {
        fs::create_symlink(at(*c.link), item);
      } else {
        write_file(item / "mine.txt", "mine");
      }
    }
    const auto kept = meet(old_root);
    if (c.item) {
      const fs::path item = at(*c.item);
      EXPECT_TRUE(kept.contains(item.string()));
      if (c.link) {
        EXPECT_EQ(fs::read_symlink(item), at(*c.link));
      } else {
        EXPECT_EQ(read_file(item / "mine.txt"), "mine");
      }
    } else {
      EXPECT_FALSE(kept.empty());
    }
    expect_nothing_removed(in_use, snapshot(data));
  }
}

// The clean-ups of a move keep a folder that is, or holds, a data root the program knows, and
// the answer says so while the change goes ahead: here the program's own stopped move meets such a
// root in what its clean-up removes (a rollback's placed item or staging folder, a finished move's
// old item or staging folder), the root recorded or named by ZELMORVIN_ROOT.
TEST_F(RootMoveTest, AMovesCleanUpKeepsAFolderHoldingAKnownRoot) {
  struct Case {
    std::string name;
    std::string step;     // where the move stopped
    bool in_target;       // else in the old root
    std::string place;    // where the known root lies, below the target or the old root
    bool by_environment;  // else recorded
    std::string kept;     // the beginning of what the answer says
  };
  const Case cases[] = {
      {"a placed item holding the recorded root", "placed workspaces", true, "workspaces/root",
       false, "含有数据目录 "},
      {"a placed item that is the recorded root", "placed workspaces", true, "workspaces", false,
       "是数据目录 "},
      {"a staging folder holding the recorded root", "copied venv", true,
       ".zelmorvin_move_staging/workspaces", false, "含有数据目录 "},
      {"an old item holding the root in use", "recorded", false, "workspaces/root", true,
       "含有数据目录 "},
      {"a staging folder holding the root ZELMORVIN_ROOT names", "recorded", true,
       ".zelmorvin_move_staging/root", true, "含有数据目录 "},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = std::to_string(n++);
    const auto [old_root, target] = stopped_move(tag, c.step);
    if (HasFatalFailure()) return;
    const fs::path root = (c.in_target ? target : old_root) / c.place;
    const std::map<std::string, std::string> theirs = {{"state.json", "theirs"},
                                                       {"workspaces/w/.env", "KEY=theirs"}};
    for (const auto& [rel, content] : theirs) write_file(root / rel, content);
    if (c.by_environment) {
      root_var_.emplace("ZELMORVIN_ROOT", root.string());
    } else {
      write_file(old_root / "root_config.json", Json{{"custom_root", root.string()}}.dump());
    }

    auto moved = test::invoke("set_custom_root_dir",
                              {{"path", (base_ / ("new-" + tag)).string()}, {"migrate", false}});
    root_var_.emplace("ZELMORVIN_ROOT", std::nullopt);
    ASSERT_TRUE(moved) << moved.error();
    const Json& kept = (*moved)["kept"];
    EXPECT_TRUE(std::ranges::any_of(kept, [&](const Json& entry) {
      return entry["reason"] == c.kept + root.string() + "，已保留";
    })) << kept.dump();
    for (const auto& [rel, content] : theirs) EXPECT_EQ(read_file(root / rel), content) << rel;
  }
}

// The settling of a recorded move removes an old item only while the target holds an item of
// its kind in its place: a folder's copy replaced by a link or a file is no copy of it, and the
// old folder stays whole, named; set aside under another name, as an old copy is no data of the
// root it lies in, for a move back to take.
TEST_F(RootMoveTest, ASettlingKeepsAnOldFolderWhoseCopyIsNoLongerAFolder) {
  const std::string kinds[] = {"a link", "a file"};
  int n = 0;
  for (const std::string& kind : kinds) {
    SCOPED_TRACE(kind);
    const std::string tag = std::to_string(n++);
    const auto [old_root, target] = stopped_move(tag, "recorded");
    if (HasFatalFailure()) return;
    fs::rename(target / "venv", base_ / ("aside-" + tag));
    if (kind == "a link") {
      fs::create_directory_symlink(base_ / ("aside-" + tag), target / "venv");
    } else {
      write_file(target / "venv", "a file");
    }
    auto moved = test::invoke("set_custom_root_dir",
                              {{"path", (base_ / ("new-" + tag)).string()}, {"migrate", false}});
    ASSERT_TRUE(moved) << moved.error();
    const fs::path aside = old_root / "venv.kept-after-move";
    EXPECT_EQ(read_file(aside / "sub/f0"), "venv/sub/f0");
    EXPECT_EQ(fs::read_symlink(aside / "bin/python"), "/usr/bin/python3");
    EXPECT_FALSE(fs::exists(fs::symlink_status(old_root / "venv")));
    const Json& kept = (*moved)["kept"];
    EXPECT_TRUE(std::ranges::any_of(kept, [&](const Json& entry) {
      return entry["path"] == aside.string() &&
             entry["reason"].get<std::string>().find("中已没有它的副本") != std::string::npos;
    })) << kept.dump();
    EXPECT_FALSE(fs::exists(old_root / "workspaces"));  // what has its copy went
  }
}

// A rollback that cannot remove something the move placed (the target's folder, or a folder in a
// placed one, is not the user's to change) keeps the move's record and says so; once it can, the
// next change takes the move back and goes ahead. A placed folder the user wrote into stays in
// its place with the record until then (set aside at once, the record would end with the move's
// copies in it): only the user's file is set aside in the end.
TEST_F(RootMoveTest, ARollbackThatCannotRemoveAPlacedItemKeepsTheRecord) {
  const std::string unremovable[] = {"", "workspaces/sub"};
  int n = 0;
  for (const std::string& place : unremovable) {
    SCOPED_TRACE(place.empty() ? "the target" : place);
    // Only root makes a folder in the move's copy that the move's user cannot empty.
    if (!place.empty() && ::geteuid() != 0) GTEST_SKIP() << "not root: " << place;
    const std::string tag = std::to_string(n++);
    const fs::path old_root = fresh_default_root("home-" + tag);
    const fs::path target = base_ / ("target-" + tag);
    fill(old_root);
    ASSERT_TRUE(test::give_to_unprivileged_user(base_));
    ASSERT_NO_FATAL_FAILURE(test::interrupted_move(target, "placed cli.json", true));
    // The user's editor saved into the placed copy.
    write_file(target / "workspaces/mine.txt", "mine");
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown((target / place).c_str(), 0, 0), 0);
    } else {
      fs::permissions(target, fs::perms::owner_read | fs::perms::owner_exec);
    }
    const Json change{{"path", (base_ / ("new-" + tag)).string()}, {"migrate", false}};
    auto refused = test::invoke_unprivileged("set_custom_root_dir", change);
    fs::permissions(target, fs::perms::owner_all);
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_FALSE(refused->status.success()) << refused->out;
    EXPECT_NE(refused->err.find("上次未完成的迁移未能撤销"), std::string::npos) << refused->err;
    EXPECT_TRUE(fs::exists(old_root / "root_move.json"));
    EXPECT_EQ(read_file(target / "workspaces/mine.txt"), "mine");
    EXPECT_EQ(zelmorvin_root_dir(), old_root);

    auto retried = test::invoke("set_custom_root_dir", change);
    ASSERT_TRUE(retried) << retried.error();
    EXPECT_FALSE(fs::exists(old_root / "root_move.json"));
    expect_none_of_the_items(target);
    const fs::path aside = target / "workspaces.kept-after-move";
    EXPECT_EQ(read_file(aside / "mine.txt"), "mine");
    EXPECT_FALSE(fs::exists(aside / "sub"));
    EXPECT_NE((*retried)["kept"].dump().find((aside / "mine.txt").string()), std::string::npos)
        << retried->dump();
  }
}

// The settling of a recorded move ends its record whatever stays, so an old folder that the
// user wrote into, and part of which the system will not let it remove, is set aside at once:
// the move home carries the data in use whole.
TEST_F(RootMoveTest, AFinishedMoveSetsAsideAnOldFolderItCannotEmpty) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root makes a folder the move's user cannot empty";
  const fs::path old_root = fresh_default_root("home");
  const fs::path target = base_ / "target";
  const auto files = fill(old_root);
  ASSERT_TRUE(test::give_to_unprivileged_user(base_));
  ASSERT_NO_FATAL_FAILURE(test::interrupted_move(target, "recorded", true));
  write_file(old_root / "workspaces/new.md", "saved later");
  ASSERT_EQ(::chown((old_root / "workspaces/sub").c_str(), 0, 0), 0);
  auto refused = test::invoke_unprivileged("cleanup_old_environment",
                                           {{"cleanVenv", false}, {"cleanRuntime", false}});
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_FALSE(refused->status.success()) << refused->out;
  const fs::path aside = old_root / "workspaces.kept-after-move";
  EXPECT_NE(refused->err.find((aside / "sub").string()), std::string::npos) << refused->err;
  EXPECT_FALSE(fs::exists(old_root / "root_move.json"));

  auto home = test::invoke("set_custom_root_dir", {{"path", nullptr}, {"migrate", true}});
  ASSERT_TRUE(home) << home.error();
  EXPECT_EQ(zelmorvin_root_dir(), old_root);
  expect_holds(old_root, files);
  EXPECT_EQ(read_file(aside / "new.md"), "saved later");
  EXPECT_FALSE(fs::exists(old_root / "workspaces/new.md"));
}

// A recorded move whose custom root was cleared since (by hand) is no longer the root in use:
// its old items are the data in use, and none is removed, also when the move's target is the
// default root.
TEST_F(RootMoveTest, ARecordedMoveWhoseRootWasClearedSinceRemovesNoOldItem) {
  for (bool to_default_root : {false, true}) {
    SCOPED_TRACE(to_default_root ? "to the default root" : "to a custom root");
    const std::string tag = to_default_root ? "d" : "c";
    const fs::path default_root = fresh_default_root("home-" + tag);
    fs::path source = default_root;
    fs::path target = base_ / ("target-" + tag);
    if (to_default_root) {
      // Moving from a custom root to the default root, recorded by its path.
      source = base_ / ("custom-" + tag);
      target = default_root;
      write_file(default_root / "root_config.json", Json{{"custom_root", source.string()}}.dump());
    }
    const auto files = fill(source);
    ASSERT_NO_FATAL_FAILURE(test::interrupted_move(target, "recorded"));
    // Cleared by hand: the move's record names a custom root no longer recorded (the default
    // root's own path, when that is the target).
    ASSERT_EQ(Json::parse(read_file(default_root / "root_move.json"))["record"], target.string());
    write_file(default_root / "root_config.json", Json{{"custom_root", nullptr}}.dump());

    auto moved = test::invoke("set_custom_root_dir",
                              {{"path", (base_ / ("new-" + tag)).string()}, {"migrate", false}});
    ASSERT_TRUE(moved) << moved.error();
    expect_holds(source, files);
    EXPECT_FALSE(fs::exists(default_root / "root_move.json"));
  }
}

// A staging folder in the target that no move's record names is not provably the program's:
// the check says the move will refuse it, the move does, and what it holds stays.
TEST_F(RootMoveTest, AStagingFolderNoRecordNamesIsRefusedByTheCheckAndTheMove) {
  const fs::path old_root = fresh_default_root("home");
  const auto files = fill(old_root);
  const fs::path target = base_ / "target", staging = move_staging_dir(target);
  // What lies in the target under the staging folder's name, and how to tell it stayed.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"a folder holding a file", [&] { write_file(staging / "theirs.txt", "theirs"); }},
      {"a file", [&] { write_file(staging, "theirs"); }},
      {"a link to an empty folder",
       [&] {
         fs::create_directories(base_ / "empty");
         fs::create_directories(target);
         fs::create_directory_symlink(base_ / "empty", staging);
       }},
  };
  const std::string refused = "目标目录中已有迁移暂存目录 " + staging.string() +
                              "，它不属于任何未完成的迁移，已拒绝迁移，未做任何更改。"
                              "请检查其中的内容，确认无用后删除它再迁移。";
  for (const auto& [shape, place] : cases) {
    SCOPED_TRACE(shape);
    fs::remove_all(target);
    place();
    const auto before = snapshot(target);
    expect_check_refuses(target, refused);
    auto moved =
        test::invoke("set_custom_root_dir", {{"path", target.string()}, {"migrate", true}});
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), refused);
    EXPECT_EQ(zelmorvin_root_dir(), old_root);
    expect_holds(old_root, files);
    EXPECT_EQ(snapshot(target), before);
    EXPECT_TRUE(fs::exists(fs::symlink_status(staging)));
  }
}

// A move's staging folder is taken back or cleaned up whole: no data root may lie there, in
// whatever way it is named, and none is ever given to a move through one.
TEST_F(RootMoveTest, AStagingFolderIsNoDataRoot) {
  fs::path in_use = fresh_default_root("home");
  auto files = fill(in_use);
  const fs::path staging = in_use / ".zelmorvin_move_staging";
  fs::create_directory_symlink(staging, base_ / "alias");
  fs::create_directory_symlink("home/.zelmorvin/.zelmorvin_move_staging", base_ / "relative");
  const std::string roots[] = {
      staging.string(),
      staging.string() + "/",
      (staging / "nested/deeper").string(),
      (base_ / "elsewhere/.zelmorvin_move_staging/root").string(),
      (base_ / "elsewhere/.ZELMORVIN_move_staging").string(),
      (base_ / "alias").string(),
      (base_ / "relative/sub").string(),
  };
  for (const std::string& root : roots) {
    SCOPED_TRACE(root);
    for (bool migrate : {false, true}) {
      auto refused = test::invoke("set_custom_root_dir", {{"path", root}, {"migrate", migrate}});
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error(), "不能使用迁移暂存目录作为数据目录: " + root);
    }
    auto checked = preflight(root, 1e9);
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_FALSE(checked->can_migrate);
    test::EnvVar variable("ZELMORVIN_ROOT", root);
    EXPECT_EQ(zelmorvin_root_dir(), in_use);
  }
  EXPECT_FALSE(fs::exists(in_use / "root_config.json"));
  EXPECT_FALSE(fs::exists(staging));
  expect_holds(in_use, files);
}

// A root recorded by an earlier run inside a staging folder holds the user's data: no move
// removes it, neither as the leftover staging folder of its target nor as the root it left.
TEST_F(RootMoveTest, AMoveNeverRemovesARootHeldByAStagingFolder) {
  struct Case {
    std::string name;
    std::string recorded;  // relative to the base folder
    std::optional<std::string> move_to;
    std::optional<std::string> refusal;
  };
  const std::string holds = "含有数据目录，迁移会删除它，已拒绝迁移，未做任何更改。";
  const Case cases[] = {
      {"back to the default root that holds it", "home-0/.zelmorvin/.zelmorvin_move_staging",
       std::nullopt, std::nullopt},
      {"into the folder that holds it", "t-1/.zelmorvin_move_staging", "t-1", holds},
      {"into a folder whose staging folder holds it deeper", "t-2/.zelmorvin_move_staging/x/y",
       "t-2", holds},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path default_root = fresh_default_root("home-" + std::to_string(n++));
    const fs::path recorded = base_ / c.recorded;
    auto theirs = fill(recorded);
    write_file(default_root / "root_config.json", Json{{"custom_root", recorded.string()}}.dump());
    Json payload{{"path", c.move_to ? Json((base_ / *c.move_to).string()) : Json(nullptr)},
                 {"migrate", true}};
    auto moved = test::invoke("set_custom_root_dir", payload);
    if (c.refusal) {
      ASSERT_FALSE(moved);
      EXPECT_TRUE(moved.error().ends_with(*c.refusal)) << moved.error();
    }
    expect_holds(recorded, theirs);
  }
}

// The program keeps using the root ZELMORVIN_ROOT names: moving its contents away would empty
// the root in use. The move is refused, naming the variable, and nothing changes; recording a
// root without moving anything stays possible.
TEST_F(RootMoveTest, ARootNamedByZelmorvinRootIsNotMoved) {
  auto files = fill(root_);
  fs::path target = base_ / "target";
  const std::string refused =
      "当前数据目录 " + root_.string() +
      " 由环境变量 ZELMORVIN_ROOT 指定，无法迁移：迁移后程序仍会使用该目录。"
      "请先取消 ZELMORVIN_ROOT 再迁移，或把它改为新的目录。";
  // The check says so before: the move would be refused.
  expect_check_refuses(target, refused);
  auto moved = test::invoke("set_custom_root_dir", {{"path", target.string()}, {"migrate", true}});
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), refused);
  expect_holds(root_, files);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(default_root() / "root_config.json"));

  auto recorded =
      test::invoke("set_custom_root_dir", {{"path", target.string()}, {"migrate", false}});
  ASSERT_TRUE(recorded) << recorded.error();
  expect_holds(root_, files);
}

// A root there would make a reset delete the user's or the system's own bin, logs, data, ...
TEST_F(RootMoveTest, HomeItsAncestorsAndSystemFoldersAreRefused) {
  fs::create_directory_symlink(home_, base_ / "home-link");
  const std::string home = "不能使用主目录作为数据目录: ";
  const std::string above = "不能使用主目录的上级目录作为数据目录: ";
  const std::string system = "不能使用系统目录作为数据目录: ";
  const std::pair<std::string, std::string> cases[] = {
      {home_.string(), home},
      {home_.string() + "/", home},
      {(home_ / "sub/..").string(), home},
      {(base_ / "home-link").string(), home},
      {base_.string(), above},
      {"/", system},
      {"/usr", system},
      {"/etc/", system},
      // Everything below the system's own folders, not only the folders themselves.
      {"/dev/shm", system},
      {"/dev/shm/zelmorvin", system},
      {"/snap/zelmorvin", system},
      {"/lost+found", system},
      {"/boot/efi", system},
      {"/proc/1/zelmorvin", system},
      {"/sys/fs/zelmorvin", system},
      {"/usr/local/zelmorvin", system},
      {"/etc/zelmorvin/", system},
      {"/var/lib/zelmorvin", system},
      {"/run/user/zelmorvin", system},
      {"/efi/zelmorvin", system},
      {"/tmp", system},
      {"/var/tmp", system},
      {"/run/media", system},
      {"/srv", system},
  };
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path);
    for (bool migrate : {false, true}) {
      auto refused = set_custom_root_dir(path, migrate);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error(), reason + path);
    }
    auto checked = preflight(path, 1e9);
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_FALSE(checked->can_migrate);
    EXPECT_EQ(checked->reason, reason + path);
  }
  EXPECT_FALSE(fs::exists(default_root() / "root_config.json"));
  EXPECT_FALSE(fs::exists(home_ / "workspaces"));
  // A folder below the home folder is the usual choice.
  auto below = set_custom_root_dir((home_ / "data-root").string(), false);
  EXPECT_TRUE(below) << below.error();
}

// Users keep their own folders in some places among the system's: those stay open, and so does
// the user's home wherever it lives.
TEST_F(RootMoveTest, UserPlacesAndTheHomeInASystemFolderAreAccepted) {
  const std::string system = "不能使用系统目录作为数据目录: ";
  test::EnvVar home("HOME", "/var/home/zv-user");
  const std::pair<std::string, bool> cases[] = {
      {"/var/home/zv-user/data", true},
      {"/var/home/zv-other/data", false},
      {"/var/tmp/zelmorvin", true},
      {"/run/media/zv-user/disk/zelmorvin", true},
      {"/media/zv-user/disk/zelmorvin", true},
      {"/mnt/disk/zelmorvin", true},
      {"/opt/zelmorvin", true},
      {"/srv/zelmorvin", true},
      {(base_ / "zelmorvin").string(), true},
  };
  for (const auto& [path, accepted] : cases) {
    SCOPED_TRACE(path);
    auto checked = preflight(path, 1e9);
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(checked->reason == system + path, !accepted) << checked->reason;
  }
}

// Writers run in other processes, as scripts and the command-line wrappers do, while the root
// moves and moves again: restores, whole files, the .env editor and the logs. Every write that
// answered ok is in the root in the end.
TEST_F(RootMoveTest, WritesThatRaceAMoveLandInTheNewRoot) {
  root_var_.emplace("ZELMORVIN_ROOT", std::nullopt);  // the root comes from root_config.json
  auto made = test::invoke("create_workspace", {{"id", "w1"}, {"name", "W"}, {"setCurrent", true}});
  ASSERT_TRUE(made) << made.error();
  test::HeldPort no_backend;  // nothing answers there: restores are done natively

  // A writer kind: its command's arguments for write `key`, and whether the root holds it.
  struct Kind {
    std::string command;
    std::function<Json(const std::string& key)> payload;
    std::function<bool(const fs::path& root, const std::string& key)> holds;
  };
  auto zip_of = [&](const std::string& key) { return base_ / "zips" / (key + ".zip"); };
  auto in_file = [](const fs::path& file, const std::string& text) {
    return read_file(file).find(text) != std::string::npos;
  };
  const Kind kinds[] = {
      {"import_workspace_backup",
       [&](const std::string& key) {
         return Json{{"workspaceId", "w1"},
                     {"zipPath", zip_of(key).string()},
                     {"apiPort", no_backend.port()}};
       },
       [](const fs::path& root, const std::string& key) {
         return fs::exists(root / "workspaces/w1/restored" / key);
       }},
      {"workspace_update_env",
       [](const std::string& key) {
         return Json{{"workspaceId", "w1"},
                     {"entries", Json::array({{{"key", key}, {"value", "v"}}})}};
       },
       [&](const fs::path& root, const std::string& key) {
         return in_file(root / "workspaces/w1/.env", "\n" + key + "=v\n");
       }},
      {"workspace_write_file",
       [](const std::string& key) {
         return Json{{"workspaceId", "w1"}, {"relativePath", "files/" + key}, {"content", key}};
       },
       [](const fs::path& root, const std::string& key) {
         return fs::exists(root / "workspaces/w1/files" / key);
       }},
      {"append_frontend_log",
       [](const std::string& key) {
         return Json{{"lines", {key}}};
       },
       [&](const fs::path& root, const std::string& key) {
         return in_file(root / "logs/frontend.log", key + "\n");
       }},
      {"start_onboarding_log",
       [](const std::string& key) {
         return Json{{"dateLabel", key}};
       },
       [](const fs::path& root, const std::string& key) {
         return fs::exists(root / "logs" / ("onboarding-" + key + ".log"));
       }},
  };
  constexpr int kWritersPerKind = 4;
  constexpr int kWrites = 10;
  const int writers = static_cast<int>(std::size(kinds)) * kWritersPerKind;
  fs::create_directories(base_ / "zips");
  for (int i = 0; i < kWritersPerKind; ++i) {
    for (int j = 0; j < kWrites; ++j) {
      std::string key = "R" + std::to_string(i) + "_" + std::to_string(j);
      auto zip = ZipWriter::create(zip_of(key));
      ASSERT_TRUE(zip && zip->add("restored/" + key, key) && zip->finish());
    }
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<const Kind*, std::string>> acknowledged;
  int finished = 0;
  std::vector<std::thread> threads;
  for (const Kind& kind : kinds) {
    for (int i = 0; i < kWritersPerKind; ++i) {
      threads.emplace_back([&, i] {
        for (int j = 0; j < kWrites; ++j) {
          std::string key = std::string(kind.command == "import_workspace_backup" ? "R" : "K") +
                            std::to_string(i) + "_" + std::to_string(j);
          auto done =
              run_capture({.argv = {ZV_INVOKE_PATH, kind.command, kind.payload(key).dump()}});
          if (!done || !done->status.success()) continue;
          std::lock_guard lock(mutex);
          acknowledged.emplace_back(&kind, key);
          changed.notify_all();
        }
        std::lock_guard lock(mutex);
        ++finished;
        changed.notify_all();
      });
    }
  }
  // Each move starts once more writes have answered, so writers run before, during and after.
  const std::pair<size_t, std::optional<fs::path>> moves[] = {
      {writers, base_ / "a"}, {3 * writers, base_ / "b"}, {6 * writers, std::nullopt}};
  for (const auto& [after, target] : moves) {
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return acknowledged.size() >= after || finished == writers; });
    }
    Json payload{{"path", target ? Json(target->string()) : Json(nullptr)}, {"migrate", true}};
    auto moved = test::invoke("set_custom_root_dir", payload);
    EXPECT_TRUE(moved) << moved.error();
  }
  for (auto& t : threads) t.join();

  EXPECT_EQ(acknowledged.size(), static_cast<size_t>(writers * kWrites));
  for (const auto& [kind, key] : acknowledged) {
    EXPECT_TRUE(kind->holds(default_root(), key)) << kind->command << " " << key;
  }
}

// A backend of the root writes into it on its own: what it wrote after the copy would go with
// the old root. While one runs, recorded or not, the move is refused, naming it, and nothing
// changes; a backend of another root does not hold the move back. The refusal comes before
// the move waits for anything: here a writer holds the root all along.
TEST_F(RootMoveTest, MoveIsRefusedWhileABackendOfTheRootRuns) {
  fs::path python = base_ / "python/bin/python";
  test::install_fake_python(python);
  ASSERT_TRUE(
      test::invoke("create_workspace", {{"id", "w1"}, {"name", "W"}, {"setCurrent", true}}));
  // The root is recorded, as a move needs; the backends name it as they like.
  write_file(default_root() / "root_config.json", Json{{"custom_root", root_.string()}}.dump());
  root_var_.emplace("ZELMORVIN_ROOT", std::nullopt);
  fs::path workspace = root_ / "workspaces/w1";
  fs::path elsewhere = base_ / "elsewhere";
  const std::string refused =
      "后台服务仍在使用当前数据目录，迁移会丢失它在复制之后写入的数据。\n\n"
      "请先在“状态面板”点击“停止服务”，确认状态变为“未运行”后再迁移。\n\n仍在运行的进程：";
  struct Case {
    std::string name;
    fs::path cwd;
    std::vector<std::pair<std::string, std::string>> env;
    bool recorded;
  };
  const Case cases[] = {
      {"recorded", workspace, {}, true},
      {"named by its environment", elsewhere, {{"ZELMORVIN_ROOT", root_.string()}}, false},
      {"in a workspace of the root", workspace, {}, false},
  };
  const Json move{{"path", (base_ / "target").string()}, {"migrate", true}};
  {
    auto writer = RootLease::for_writer();
    ASSERT_TRUE(writer) << writer.error();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      test::HeldPort port;
      test::FakeBackend backend(python, c.cwd, port, c.env);
      const std::string item = test::running_backend_item("w1", backend.pid(), c.recorded);
      // The check says what the move will: the move is refused for it.
      expect_check_refuses(move["path"].get<std::string>(), refused + item);
      auto moved = test::bounded_invoke("set_custom_root_dir", move, base_);
      EXPECT_EQ(moved.err, refused + item + "\n");
      EXPECT_EQ(read_file(default_root() / "root_config.json"),
                (Json{{"custom_root", root_.string()}}.dump()));
      EXPECT_FALSE(fs::exists(base_ / "target/workspaces"));
      EXPECT_TRUE(fs::exists(workspace / ".env"));
      std::error_code ec;
      fs::remove(root_ / "run/zelmorvin-w1.pid", ec);
    }
  }

  test::HeldPort port;
  test::FakeBackend other(python, elsewhere, port, {{"ZELMORVIN_ROOT", elsewhere.string()}});
  auto moved = test::invoke("set_custom_root_dir", move);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_TRUE(fs::exists(base_ / "target/workspaces/w1/.env"));
}

// Work that may wait on the network for minutes holds a move back: the move is refused at once,
// naming it, instead of waiting (and keeping every other writer waiting with it). The work runs
// through its real command, its interpreter waiting until the test lets it end.
TEST_F(RootMoveTest, MoveIsRefusedAtOnceWhileLongWorkRuns) {
  ASSERT_TRUE(
      test::invoke("create_workspace", {{"id", "w1"}, {"name", "W"}, {"setCurrent", true}}));
  write_file(default_root() / "root_config.json", Json{{"custom_root", root_.string()}}.dump());
  root_var_.emplace("ZELMORVIN_ROOT", std::nullopt);
  // The interpreter says it started, then waits for a line on a FIFO. A skill's download holds
  // nothing of the root and ends at once: the placing of it is the long work.
  const fs::path started = base_ / "started";
  const fs::path go = base_ / "go";
  write_file(root_ / "venv/bin/python",
             "#!/bin/sh\ncase \"$*\" in *--download-to=*) echo '{}'; exit 0;; esac\n: >'" +
                 started.string() + "'\nread x <'" + go.string() + "'\necho '{}'\n");
  fs::permissions(root_ / "venv/bin/python", fs::perms::owner_all);
  const std::string venv = (root_ / "venv").string();
  struct Run {
    std::string name;
    std::string command;
    Json payload;
  };
  const Run runs[] = {
      {"pip", "pip_install", {{"venvDir", venv}, {"packageSpec", "zelmorvin"}}},
      {"bridge",
       "zelmorvin_install_skill",
       {{"venvDir", venv}, {"workspaceId", "w1"}, {"url", "https://example.invalid/s.zip"}}},
  };
  for (const auto& [name, command, payload] : runs) {
    SCOPED_TRACE(name);
    ::unlink(started.c_str());
    ::unlink(go.c_str());
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    SpawnOptions o;
    o.argv = {ZV_INVOKE_PATH, command, payload.dump()};
    o.out = Stdio::null();
    o.err = Stdio::null();
    auto work = spawn(o);
    ASSERT_TRUE(work) << work.error();
    test::wait_until([&] { return fs::exists(started) || !work->running(); });

    const std::string refused = "正在运行 " + name + "，数据目录暂时无法迁移。请等它结束后再迁移。";
    expect_check_refuses(base_ / "target", refused);
    auto moved = test::bounded_invoke(
        "set_custom_root_dir", {{"path", (base_ / "target").string()}, {"migrate", true}}, base_);
    EXPECT_EQ(moved.err, refused + "\n");
    EXPECT_FALSE(fs::exists(base_ / "target/workspaces"));
    // Each run of the interpreter waits for a line: lets them all end.
    test::wait_until([&] {
      int fd = ::open(go.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        (void)!::write(fd, "go\n", 3);
        ::close(fd);
      }
      return !work->running();
    });
  }
}

// A folder the user made where a killed move's placed one was (rm -rf, then mkdir) may get the
// freed inode number: the rollback tells it from the move's by its birth time, and it stays with
// what it holds, named. The move's record is made to name the new folder's device and inode with
// the birth time of the folder the move made, as a reused inode number would have it.
TEST_F(RootMoveTest, ARollbackKeepsAFolderMadeOnTheFreedInodeOfAPlacedOne) {
  int n = 0;
  for (const bool holds_a_file : {false, true}) {
    SCOPED_TRACE(holds_a_file ? "holding a file" : "empty");
    const std::string tag = std::to_string(n++);
    const fs::path old_root = fresh_default_root("home-" + tag);
    const auto files = fill(old_root);
    const fs::path target = base_ / ("target-" + tag);
    ASSERT_NO_FATAL_FAILURE(test::interrupted_move(target, "placed workspaces"));
    const fs::path record = old_root / "root_move.json";
    Json journal = Json::parse(read_file(record));
    Json& made = journal["made"]["workspaces"];
    if (!birth_time_ns(AT_FDCWD, target.c_str())) {
      GTEST_SKIP() << "this file system keeps no birth time";
    }

    fs::remove_all(target / "workspaces");
    fs::create_directory(target / "workspaces");
    if (holds_a_file) write_file(target / "workspaces/mine.txt", "mine");
    struct stat st;
    ASSERT_EQ(::stat((target / "workspaces").c_str(), &st), 0);
    made["dev"] = static_cast<uint64_t>(st.st_dev);
    made["ino"] = static_cast<uint64_t>(st.st_ino);
    write_file(record, journal.dump());

    auto moved = test::invoke("set_custom_root_dir",
                              {{"path", (base_ / ("new-" + tag)).string()}, {"migrate", false}});
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_TRUE(std::ranges::any_of((*moved)["kept"], [&](const Json& kept) {
      return kept["path"] == (target / "workspaces").string() &&
             kept["reason"] == "已不是迁移所记录的那一项，已保留";
    })) << moved->dump();
    EXPECT_TRUE(fs::is_directory(target / "workspaces"));
    if (holds_a_file) {
      EXPECT_EQ(read_file(target / "workspaces/mine.txt"), "mine");
    }
    EXPECT_FALSE(fs::exists(move_staging_dir(target)));  // what the move made went
    EXPECT_FALSE(fs::exists(record));
    expect_holds(old_root, files);
  }
}

// A folder made by hand where the move's was removed may get the freed inode number: its birth
// time tells it from the one the move made, in the journal's entries as read back and at an
// item's own place; a record without one (an earlier version's) cannot tell, and judges by the
// inode as before.
TEST(MoveIdentityTest, AnEntryBornOnAFreedInodeIsNotTheMovesOwn) {
  struct stat st {};
  st.st_dev = 7;
  st.st_ino = 42;
  st.st_mode = S_IFDIR;
  struct Case {
    std::optional<int64_t> recorded, found;
    bool own;
  };
  const Case cases[] = {
      {100, 100, true},
      {100, 200, false},
      {100, std::nullopt, true},
      {std::nullopt, 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.recorded.value_or(-1)) + " / " +
                 std::to_string(c.found.value_or(-1)));
    MoveEntries written;
    written.add_made(st, c.recorded);
    MoveEntries read;
    const std::string text = written.text();
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      ASSERT_TRUE(read.add_line(std::string_view(text).substr(at, end - at)));
    }
    read.seal();
    EXPECT_EQ(read.made({st, c.found}), c.own);
    EXPECT_EQ(only_entry(7, 42, "not ours", c.recorded)({st, c.found}).ok(), c.own);
  }
}

}  // namespace
}  // namespace zv::data
