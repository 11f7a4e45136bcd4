#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "data/file_lock.hpp"
#include "data/open_below.hpp"
#include "data/owned_places.hpp"
#include "data/root_lease.hpp"
#include "data/state_file.hpp"
#include "data/state_migration.hpp"
#include "shell/cli_wrappers.hpp"
#include "support/invoke.hpp"
#include "support/lock_holder.hpp"
#include "support/temp_env.hpp"
#include "support/unprivileged.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

size_t entries(const char* dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class LockWaitTest : public test::TempEnvTest {};

// Something that holds a lock while it lives: another process, or another thread of this one.
using Holder = std::shared_ptr<void>;

// Holds what `take` takes in a thread of its own until released.
template <class Take>
Holder held_by_a_thread(Take take) {
  struct Thread {
    std::promise<void> release;
    std::thread thread;
    ~Thread() {
      release.set_value();
      thread.join();
    }
  };
  auto t = std::make_shared<Thread>();
  std::promise<void> taken;
  t->thread = std::thread([take, &taken, released = t->release.get_future()]() mutable {
    auto held = take();
    taken.set_value();
    released.wait();
  });
  taken.get_future().wait();
  return t;
}

Holder held_by_a_process(const std::vector<fs::path>& lock_files,
                         test::LockHolder::Mode mode = test::LockHolder::Mode::Exclusive) {
  return std::make_shared<test::LockHolder>(lock_files, mode);
}

// Ok when granted (let go at once), an error when given up on.
template <class T>
Status granted(Result<T> r) {
  if (!r) return std::move(r).take_error();
  return {};
}
Status granted(Result<std::optional<FileLock>> r) {
  if (!r) return std::move(r).take_error();
  if (!*r) return fail("not granted");
  return {};
}

// One way a writer waits for a lock, and what holds it meanwhile.
struct Way {
  std::string name;
  std::function<Holder()> hold;
  std::function<Status()> wait;  // as short a wait as the way allows
};

// A wait that gives up leaves nothing behind, whichever way it waits: after many waits for a
// lock that another process or thread holds, this process has as many threads and descriptors
// as before, while the holder still holds it; and once it lets go, the same wait is granted.
TEST_F(LockWaitTest, WaitsGivenUpLeaveNoThreadOrDescriptor) {
  using Held = test::LockHolder::Mode;
  using FileMode = FileLock::Mode;
  const milliseconds shortest(1);
  const fs::path root_config = home_ / ".zelmorvin" / kRootConfigName;
  fs::create_directories(root_ / "workspaces/w1");
  auto no_change = [](AppStateFile&) { return Status(); };
  const Way ways[] = {
      {"FileLock, state.json and .env",
       [&] { return held_by_a_process({root_ / "state.json.lock"}); },
       [&] {
         return granted(FileLock::acquire(root_ / "state.json", FileMode::Exclusive, shortest));
       }},
      {"FileLock in an open folder, a workspace's .env",
       [&] { return held_by_a_process({root_ / "workspaces/w1/.env.lock"}); },
       [&]() -> Status {
         ZV_TRY(dir, open_dir(root_ / "workspaces/w1", Links::Refuse));
         return granted(FileLock::acquire_at(dir.get(), ".env", FileMode::Exclusive, shortest));
       }},
      {"FileLock within a time, exclusive behind exclusive",
       [&] { return held_by_a_process({root_config.string() + ".lock"}); },
       [&] {
         return granted(FileLock::acquire_within(root_config, FileMode::Exclusive, shortest));
       }},
      {"FileLock within a time, shared behind exclusive",
       [&] { return held_by_a_process({root_config.string() + ".lock"}); },
       [&] { return granted(FileLock::acquire_within(root_config, FileMode::Shared, shortest)); }},
      {"FileLock within a time, exclusive behind shared",
       [&] { return held_by_a_process({root_config.string() + ".lock"}, Held::Shared); },
       [&] {
         return granted(
             FileLock::acquire_within(root_config, FileMode::Exclusive, milliseconds(3)));
       }},
      {"FileLock within no time at all",
       [&] { return held_by_a_process({root_config.string() + ".lock"}); },
       [&] {
         return granted(
             FileLock::acquire_within(root_config, FileMode::Exclusive, milliseconds(0)));
       }},
      {"STATE_FILE_LOCK",
       [] { return held_by_a_thread([] { return std::unique_lock(STATE_FILE_LOCK); }); },
       [&] { return update_state_file(no_change, shortest); }},
      {"state.json's lock file behind STATE_FILE_LOCK",
       [&] { return held_by_a_process({root_ / "state.json.lock"}); },
       [&] { return update_state_file(no_change, shortest); }},
      {"a writer's lease behind another writer",
       [&] { return held_by_a_process({root_ / "root_lease_gate.lock"}); },
       [&] { return granted(RootLease::for_writer(shortest)); }},
      {"a writer's lease behind a move",
       [] { return held_by_a_thread([] { return RootLease::for_move(); }); },
       [&] { return granted(RootLease::for_writer(shortest)); }},
      {"long work's lease behind a move",
       [] { return held_by_a_thread([] { return RootLease::for_move(); }); },
       [&] { return granted(RootLease::for_long_work(LongWork::Pip, shortest)); }},
      {"a move behind a writer",
       [&] { return held_by_a_process({root_ / "root_lease.lock"}, Held::Shared); },
       [&] { return granted(RootLease::for_move(shortest)); }},
      {"a move behind another move's record",
       [&] { return held_by_a_process({root_config.string() + ".lock"}); },
       [&] { return granted(RootLease::for_move(shortest)); }},
      {"a move while long work marks the root",
       [] { return held_by_a_thread([] { return RootLease::for_long_work(LongWork::Bridge); }); },
       [&] { return granted(RootLease::for_move(shortest)); }},
      {"the command-line wrappers' lock",
       [&] { return held_by_a_process({root_ / "cli.json.lock"}); },
       [&] { return granted(shell::lock_cli_work(root_, shortest)); }},
      {"the user's lock of the shell profiles",
       [&] { return held_by_a_process({home_ / ".cache/zelmorvin-velsario/shell-profiles.lock"}); },
       [&] { return granted(shell::lock_shell_profiles(home_, shortest)); }},
  };
  constexpr int kWaits = 100;
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    Holder holder = way.hold();
    const size_t threads = entries("/proc/self/task");
    const size_t descriptors = entries("/proc/self/fd");
    for (int i = 0; i < kWaits; ++i) {
      if (Status waited = way.wait(); waited) {
        ADD_FAILURE() << "granted while another held it";
        break;
      }
    }
    EXPECT_EQ(entries("/proc/self/task"), threads);
    EXPECT_EQ(entries("/proc/self/fd"), descriptors);
    holder.reset();
    Status after = way.wait();
    EXPECT_TRUE(after) << "not granted once the holder let go: " << after.error();
  }
}

using Env = std::vector<std::pair<std::string, std::string>>;

// A lock wait as a user meets it, through a command or at start-up.
struct Wait {
  std::string name;
  std::vector<fs::path> held;  // lock files another process holds meanwhile
  std::function<Status(const fs::path& dir, const Env& env)> run;
  std::string message;  // part of the answer
  fs::path kept;        // a file the waiter would have written: it stays as it was
};

std::function<Status(const fs::path&, const Env&)> command(std::string name, Json payload) {
  return [=](const fs::path&, const Env& env) { return test::invoke_process(name, payload, env); };
}

// Every lock file the program waits for, held by another process for longer than any wait:
// each waiter gives up with a message that names what it waited for, and writes nothing. The
// waiters run at once, each in a data root and home of its own, and the holders are held until
// each has answered, within the test's own bound.
TEST_F(LockWaitTest, EveryLockWaitEndsWithAMessage) {
  const std::string state = "state lock failed: lock state.json.lock failed: still held";
  const std::string env = "lock .env.lock failed: still held";
  const Wait waits[] = {
      {"create_workspace",
       {"root/state.json.lock"},
       command("create_workspace", {{"id", "w2"}, {"name", "N"}, {"setCurrent", false}}),
       state,
       "root/state.json"},
      {"set_current_workspace",
       {"root/state.json.lock"},
       command("set_current_workspace", {{"id", "w1"}}),
       state,
       "root/state.json"},
      {"set_auto_update",
       {"root/state.json.lock"},
       command("set_auto_update", {{"enabled", false}}),
       state,
       "root/state.json"},
      {"state migration",
       {"root/state.json.lock"},
       [](const fs::path& dir, const Env&) {
         return run_migrations(dir / "root/state.json", dir / "root");
       },
       "lock state.json.lock failed: still held",
       "root/state.json"},
      {"workspace_update_env",
       {"root/workspaces/w1/.env.lock"},
       command("workspace_update_env",
               {{"workspaceId", "w1"}, {"entries", Json::array({{{"key", "K"}, {"value", "v"}}})}}),
       env,
       "root/workspaces/w1/.env"},
      {"workspace_write_file .env",
       {"root/workspaces/w1/.env.lock"},
       command("workspace_write_file",
               {{"workspaceId", "w1"}, {"relativePath", ".env"}, {"content", "WHOLE=1\n"}}),
       env,
       "root/workspaces/w1/.env"},
      // No move runs: the answers say what they can tell, and nothing else. The change records
      // another root (one to the root it leaves as it is is refused before any wait).
      {"set_custom_root_dir",
       {"home/.zelmorvin/root_config.json.lock"},
       [](const fs::path& dir, const Env& env) {
         return test::invoke_process("set_custom_root_dir",
                                     {{"path", (dir / "elsewhere").string()}, {"migrate", false}},
                                     env);
       },
       "set_custom_root_dir: 数据目录配置正被另一个程序占用，暂时无法迁移，请稍后重试\n",
       "home/.zelmorvin/root_config.json"},
      {"root lease",
       {"root/root_lease_gate.lock"},
       command("workspace_write_file",
               {{"workspaceId", "w1"}, {"relativePath", "notes/a.md"}, {"content", "A"}}),
       "workspace_write_file: 数据目录正被另一个写入操作占用，请稍后重试\n",
       "root/workspaces/w1/notes/a.md"},
      {"root lease held whole",
       {"root/root_lease.lock"},
       command("register_cli", {{"commands", {"zv"}}, {"addToPath", false}}),
       "register_cli: 数据目录正被另一个写入操作占用，请稍后重试\n",
       "root/cli.json"},
      {"command-line wrappers",
       {"root/cli.json.lock"},
       command("register_cli", {{"commands", {"zv"}}, {"addToPath", false}}),
       "register_cli: 另一个 CLI 命令的注册或注销正在进行，请稍后重试\n",
       "root/cli.json"},
      {"the shell profiles",
       {"home/.cache/zelmorvin-velsario/shell-profiles.lock"},
       command("register_cli", {{"commands", {"zv"}}, {"addToPath", true}}),
       "register_cli: 另一个 CLI 命令的注册或注销正在进行，请稍后重试\n",
       "home/.zshrc"},
  };

  std::vector<fs::path> dirs;
  std::vector<Env> envs;
  std::vector<std::optional<std::string>> before;
  for (const auto& wait : waits) {
    const fs::path dir = base_ / std::to_string(dirs.size());
    Env env = {{"HOME", (dir / "home").string()}, {"ZELMORVIN_ROOT", (dir / "root").string()}};
    fs::create_directories(dir / "home");
    {
      test::EnvVar home("HOME", env[0].second), root("ZELMORVIN_ROOT", env[1].second);
      auto made =
          test::invoke("create_workspace", {{"id", "w1"}, {"name", "W"}, {"setCurrent", true}});
      ASSERT_TRUE(made) << made.error();
    }
    // The migration has something to do, so a wait that ends in a grant would show.
    write_file(dir / "root/state.json", R"({"configVersion": 0, "currentWorkspaceId": "w1",)"
                                        R"( "workspaces": [{"id": "w1", "name": "W"}]})");
    before.push_back(fs::exists(dir / wait.kept) ? std::optional(read_file(dir / wait.kept))
                                                 : std::nullopt);
    dirs.push_back(dir);
    envs.push_back(std::move(env));
  }

  std::vector<std::unique_ptr<test::LockHolder>> holders;
  std::vector<std::future<Status>> done;
  for (size_t i = 0; i < std::size(waits); ++i) {
    std::vector<fs::path> held;
    for (const auto& file : waits[i].held) held.push_back(dirs[i] / file);
    holders.push_back(std::make_unique<test::LockHolder>(held));
  }
  for (size_t i = 0; i < std::size(waits); ++i) {
    done.push_back(std::async(std::launch::async, waits[i].run, dirs[i], envs[i]));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (size_t i = 0; i < std::size(waits); ++i) {
    SCOPED_TRACE(waits[i].name);
    if (done[i].wait_until(deadline) != std::future_status::ready) {
      ADD_FAILURE() << "still waiting for the lock after 60 s";
      continue;
    }
    Status status = done[i].get();
    ASSERT_FALSE(status) << "done while another process held the lock";
    EXPECT_NE(status.error().find(waits[i].message), std::string::npos) << status.error();
    const fs::path kept = dirs[i] / waits[i].kept;
    EXPECT_EQ(fs::exists(kept) ? std::optional(read_file(kept)) : std::nullopt, before[i]);
  }
  holders.clear();
  for (auto& d : done) {
    if (d.valid()) (void)d.get();
  }
}

// A lock this user may not take says in words which file and folder it may not use and what to
// do, whatever refuses it: the folder, or a lock file of another; a lock taken in an open folder
// names the file as given.
TEST_F(LockWaitTest, ALockRefusedForPermissionSaysWhatCannotBeUsed) {
  struct Case {
    std::string name;
    std::string folder;  // below the test's folder
    mode_t folder_mode;
    mode_t lock_mode;  // of an existing lock file; 0: none there
    bool in_open_folder;
  };
  const Case cases[] = {
      {"a folder it may not write", "closed", 0555, 0, false},
      {"a folder it may not enter", "shut", 0000, 0, false},
      {"a lock file it may only read", "readonly", 0755, 0444, false},
      {"the same in an open folder", "readonly-at", 0755, 0444, true},
  };
  ASSERT_TRUE(test::give_to_unprivileged_user(base_));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = base_ / c.folder;
    fs::create_directories(folder);
    if (c.lock_mode) {
      write_file(folder / "state.json.lock", "");
      ::chmod((folder / "state.json.lock").c_str(), c.lock_mode);
    }
    ::chmod(folder.c_str(), c.folder_mode);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(out[0]);
      if (::geteuid() == 0 &&
          (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        ::_exit(1);
      }
      Result<FileLock> lock = fail("no folder");
      if (c.in_open_folder) {
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (dir >= 0) lock = FileLock::acquire_at(dir, "state.json", FileLock::Mode::Exclusive);
      } else {
        lock = FileLock::acquire(folder / "state.json");
      }
      const std::string said = lock ? "granted" : lock.error();
      ::_exit(::write(out[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0
                                                                                             : 2);
    }
    ::close(out[1]);
    std::string said;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, n);
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::chmod(folder.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_NE(said.find("无法读写锁文件"), std::string::npos) << said;
    EXPECT_NE(said.find("Permission denied"), std::string::npos) << said;
    EXPECT_EQ(said.find("failed:"), std::string::npos) << said;
    if (c.in_open_folder) {
      EXPECT_NE(said.find("state.json.lock"), std::string::npos) << said;
      EXPECT_NE(said.find("它所在的目录"), std::string::npos) << said;
    } else {
      EXPECT_NE(said.find((folder / "state.json.lock").string()), std::string::npos) << said;
      EXPECT_NE(said.find("目录 " + folder.string()), std::string::npos) << said;
    }
  }
}

}  // namespace
}  // namespace zv::data
