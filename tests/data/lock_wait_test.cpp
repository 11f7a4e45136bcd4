#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>

#include "data/file_lock.hpp"
#include "data/state_migration.hpp"
#include "support/invoke.hpp"
#include "support/lock_holder.hpp"
#include "support/temp_env.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

size_t entries(const char* dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class LockWaitTest : public test::TempEnvTest {};

// A wait that gives up leaves nothing behind: after many waits for a lock another process
// holds, this process has as many threads and descriptors as before, while the holder still
// holds it.
TEST_F(LockWaitTest, WaitsGivenUpLeaveNoThreadOrDescriptor) {
  using Held = test::LockHolder::Mode;
  struct Shape {
    const char* name;
    Held holder;
    FileLock::Mode waiter;
    milliseconds wait;
  };
  const Shape shapes[] = {
      {"exclusive waiter, exclusive holder", Held::Exclusive, FileLock::Mode::Exclusive,
       milliseconds(1)},
      {"shared waiter, exclusive holder", Held::Exclusive, FileLock::Mode::Shared, milliseconds(1)},
      {"exclusive waiter, shared holder", Held::Shared, FileLock::Mode::Exclusive, milliseconds(3)},
      {"no wait at all", Held::Exclusive, FileLock::Mode::Exclusive, milliseconds(0)},
  };
  constexpr int kWaits = 100;
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const fs::path file = base_ / shape.name;
    test::LockHolder holder({file.string() + ".lock"}, shape.holder);
    const size_t threads = entries("/proc/self/task");
    const size_t descriptors = entries("/proc/self/fd");
    for (int i = 0; i < kWaits; ++i) {
      auto lock = FileLock::acquire_within(file, shape.waiter, shape.wait);
      ASSERT_TRUE(lock) << lock.error();
      EXPECT_FALSE(*lock) << "granted while another process held it";
    }
    EXPECT_EQ(entries("/proc/self/task"), threads);
    EXPECT_EQ(entries("/proc/self/fd"), descriptors);
    holder.release();
    auto lock = FileLock::acquire_within(file, shape.waiter, milliseconds(0));
    ASSERT_TRUE(lock) << lock.error();
    EXPECT_TRUE(*lock) << "not granted once the holder let go";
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
      // No move runs: the answers say what they can tell, and nothing else.
      {"set_custom_root_dir",
       {"home/.zelmorvin/root_config.json.lock"},
       command("set_custom_root_dir", {{"path", ""}, {"migrate", false}}),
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

}  // namespace
}  // namespace zv::data
