#include "data/root_lease.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "core/subprocess.hpp"
#include "data/app_log.hpp"
#include "data/state_migration.hpp"
#include "data/zip_archive.hpp"
#include "shell/crash_log.hpp"
#include "support/free_port.hpp"
#include "support/invoke.hpp"
#include "support/lock_waiters.hpp"
#include "support/temp_env.hpp"
#include "support/unprivileged.hpp"
#include "support/wait_until.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

using test::invoke_process;

// A writer of the data root and what it leaves there once it has written.
struct Writer {
  std::string name;
  std::function<Status()> write;
  std::function<bool(const fs::path& root)> written;
};

class RootLeaseTest : public test::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    prepare();
  }

  // Moves the test to a fresh data root.
  void use_root(const fs::path& root) {
    root_ = root;
    root_var_.reset();
    root_var_.emplace("ZELMORVIN_ROOT", root.string());
    prepare();
  }

  static bool contains(const fs::path& file, const std::string& text) {
    return read_file(file).find(text) != std::string::npos;
  }

  // What the writers need in the root.
  void prepare() {
    ASSERT_TRUE(
        test::invoke("create_workspace", {{"id", "w1"}, {"name", "W"}, {"setCurrent", true}}));
    auto log = test::invoke("start_onboarding_log", {{"dateLabel", "first"}});
    ASSERT_TRUE(log) << log.error();
    onboarding_log_ = log->get<std::string>();
    auto zip = ZipWriter::create(base_ / "backup.zip");
    ASSERT_TRUE(zip && zip->add("restored/a.txt", "restored") && zip->finish());
    // The wrappers' target: an interpreter of the data root's environment. As the bridge, it
    // installs a skill into the workspace folder it is given (`-m M install-skill
    // --workspace-dir=W ...`).
    write_file(root_ / "venv/bin/python",
               "#!/bin/sh\n[ \"$3\" = install-skill ] && case \"$4\" in --workspace-dir=*)\n"
               "  : >\"${4#--workspace-dir=}/skill-installed\";; esac\necho '{}'\n");
    fs::permissions(root_ / "venv/bin/python", fs::perms::owner_all);
    write_file(root_ / "state.json", R"({"configVersion": 0, "workspaces": []})");
  }

  // Every kind of writer of the data root: commands in processes of their own, and the writers
  // inside the application that no command starts.
  std::vector<Writer> writers() {
    auto ws = [this](const std::string& rel) { return root_ / "workspaces/w1" / rel; };
    Json restore{{"workspaceId", "w1"},
                 {"zipPath", (base_ / "backup.zip").string()},
                 {"apiPort", no_backend_.port()}};
    return {
        {"restore", [=] { return invoke_process("import_workspace_backup", restore); },
         [=](const fs::path&) { return fs::exists(ws("restored/a.txt")); }},
        {"workspace file",
         [] {
           return invoke_process(
               "workspace_write_file",
               {{"workspaceId", "w1"}, {"relativePath", "notes/a.md"}, {"content", "A"}});
         },
         [=](const fs::path&) { return fs::exists(ws("notes/a.md")); }},
        {".env editor",
         [] {
           return invoke_process("workspace_update_env",
                                 {{"workspaceId", "w1"},
                                  {"entries", Json::array({{{"key", "K1"}, {"value", "v"}}})}});
         },
         [=](const fs::path&) { return contains(ws(".env"), "K1=v"); }},
        {"front-end log",
         [] {
           return invoke_process("append_frontend_log", {{"lines", {"front line"}}});
         },
         [](const fs::path& r) { return contains(r / "logs/frontend.log", "front line"); }},
        {"onboarding log",
         [] {
           return invoke_process("start_onboarding_log", {{"dateLabel", "second"}});
         },
         [](const fs::path& r) { return fs::exists(r / "logs/onboarding-second.log"); }},
        {"onboarding lines",
         [this] {
           return invoke_process("append_onboarding_log_lines",
                                 {{"logPath", onboarding_log_}, {"lines", {"more"}}});
         },
         [this](const fs::path&) { return contains(onboarding_log_, "more"); }},
        {"command-line wrappers",
         [] {
           return invoke_process("register_cli", {{"commands", {"zvt"}}, {"addToPath", false}});
         },
         [](const fs::path& r) { return fs::exists(r / "bin/zvt") && fs::exists(r / "cli.json"); }},
        {"bridge run",
         [this] {
           return invoke_process("zelmorvin_install_skill",
                                 {{"venvDir", (root_ / "venv").string()},
                                  {"workspaceId", "w1"},
                                  {"url", "https://example.invalid/s.zip"}});
         },
         [=](const fs::path&) { return fs::exists(ws("skill-installed")); }},
        {"state flag",
         [] {
           return invoke_process("set_auto_update", {{"enabled", false}});
         },
         [](const fs::path& r) { return contains(r / "state.json", "\"autoUpdate\": false"); }},
        {"diagnostic report",
         [] {
           return invoke_process("export_python_diagnostic_report", {{"venvDir", ""}});
         },
         [](const fs::path& r) {
           std::error_code ec;
           return !fs::is_empty(r / "runtime/reports", ec) && !ec;
         }},
        {"state migration", [] { return migrate_state_file(); },
         [](const fs::path& r) { return fs::exists(r / "state.json.backup-v0"); }},
        {"application log",
         [] {
           log_to_file("app line");
           return Status();
         },
         [](const fs::path& r) { return contains(r / "logs/autostart.log", "app line"); }},
        {"crash log",
         [] {
           shell::write_crash_log("crash line");
           return Status();
         },
         [](const fs::path& r) { return contains(r / "logs/crash.log", "crash line"); }},
    };
  }

  test::HeldPort no_backend_;  // nothing answers there: restores are done natively
  std::string onboarding_log_;
};

// While a move holds the root, each writer stops at the lease without having written, and
// writes once the move lets go. The writers' processes have a home folder of their own: the
// lease is the root's, whoever uses it.
TEST_F(RootLeaseTest, EveryWriterWaitsForAMove) {
  fs::create_directories(base_ / "other-home");
  for (auto& writer : writers()) {
    SCOPED_TRACE(writer.name);
    std::future<Status> done;
    std::optional<test::EnvVar> home;  // set once the move holds the root, kept until joined
    {
      auto move = RootLease::for_move();
      ASSERT_TRUE(move) << move.error();
      home.emplace("HOME", (base_ / "other-home").string());
      done = std::async(std::launch::async, writer.write);
      auto finished = [&] {
        return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
      };
      test::wait_until(
          [&] { return test::lock_has_waiter(root_ / "root_lease_gate.lock") || finished(); });
      EXPECT_FALSE(finished()) << "wrote while the root was being moved";
      EXPECT_FALSE(writer.written(root_));
    }
    Status status = done.get();
    home.reset();
    EXPECT_TRUE(status) << status.error();
    EXPECT_TRUE(writer.written(root_));
  }
}

// A move that holds the root longer than a writer waits: every writer gives up with a message
// instead of waiting for it (a command would hold the serial command thread meanwhile), and
// writes nothing. The writers run at once; the move is held until each has answered, within
// the test's own bound.
TEST_F(RootLeaseTest, EveryWriterGivesUpOnALongMove) {
  const std::string gave_up = "数据目录正在迁移，请稍后重试";
  auto all = writers();
  std::vector<std::future<Status>> done;
  {
    auto move = RootLease::for_move();
    ASSERT_TRUE(move) << move.error();
    for (auto& writer : all) done.push_back(std::async(std::launch::async, writer.write));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (size_t i = 0; i < all.size(); ++i) {
      SCOPED_TRACE(all[i].name);
      if (done[i].wait_until(deadline) != std::future_status::ready) {
        ADD_FAILURE() << "still waiting for the move after 60 s";
        continue;
      }
      Status status = done[i].get();
      // The logs answer nothing; every other writer says why it wrote nothing.
      if (!status) {
        EXPECT_NE(status.error().find(gave_up), std::string::npos) << status.error();
      }
      EXPECT_FALSE(all[i].written(root_));
    }
  }
  for (auto& d : done) {
    if (d.valid()) (void)d.get();
  }
}

// A root given by ZELMORVIN_ROOT needs nothing of the home folder: with a home that cannot
// hold ~/.zelmorvin (even for the superuser), every writer works, and the home stays untouched.
TEST_F(RootLeaseTest, WritersNeedNoHomeWhenTheRootIsGiven) {
  write_file(base_ / "a-file", "");
  const fs::path homes[] = {base_ / "a-file" / "home", "/proc/zv-no-such-home"};
  for (size_t i = 0; i < std::size(homes); ++i) {
    SCOPED_TRACE(homes[i]);
    use_root(base_ / ("root-" + std::to_string(i)));
    test::EnvVar home("HOME", homes[i].string());
    for (auto& writer : writers()) {
      SCOPED_TRACE(writer.name);
      Status status = writer.write();
      EXPECT_TRUE(status) << status.error();
      EXPECT_TRUE(writer.written(root_));
    }
    EXPECT_FALSE(fs::exists(homes[i]));
  }
}

// A whole write of a .env waits for the .env editor's lock, as the editor's own edits do: an
// edit cannot read the old file, let the write land and then put the old text back.
TEST_F(RootLeaseTest, WholeEnvWriteTakesTheEditorsLock) {
  fs::path env = root_ / "workspaces/w1/.env";
  std::string before = read_file(env);
  std::future<Status> done;
  {
    auto editor = FileLock::acquire(env);
    ASSERT_TRUE(editor) << editor.error();
    done = std::async(std::launch::async, [] {
      return invoke_process(
          "workspace_write_file",
          {{"workspaceId", "w1"}, {"relativePath", ".env"}, {"content", "WHOLE=1\n"}});
    });
    auto finished = [&] {
      return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    test::wait_until(
        [&] { return test::lock_has_waiter(root_ / "workspaces/w1/.env.lock") || finished(); });
    EXPECT_FALSE(finished()) << "wrote while the editor held the file";
    EXPECT_EQ(read_file(env), before);
  }
  Status status = done.get();
  EXPECT_TRUE(status) << status.error();
  EXPECT_EQ(read_file(env), "WHOLE=1\n");
}

// Long work that another thread of this process runs is seen as long work in another process
// is, and once it ends nothing of it is left.
TEST_F(RootLeaseTest, LongWorkOfThisProcessHoldsAMoveBack) {
  const std::pair<LongWork, std::string> works[] = {{LongWork::Pip, "pip"},
                                                    {LongWork::Bridge, "bridge"}};
  for (const auto& [work, name] : works) {
    SCOPED_TRACE(name);
    std::promise<void> marked, finish;
    std::thread runner([&, work = work] {
      auto lease = RootLease::for_long_work(work);
      EXPECT_TRUE(lease) << lease.error();
      marked.set_value();
      finish.get_future().wait();
    });
    marked.get_future().wait();
    Status refused = RootLease::refuse_while_long_work_runs(root_);
    finish.set_value();
    runner.join();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "正在运行 " + name + "，数据目录暂时无法迁移。请等它结束后再迁移。");
    Status free = RootLease::refuse_while_long_work_runs(root_);
    EXPECT_TRUE(free) << free.error();
  }
}

// A look for long work leaves nothing behind that makes a later look see long work: children
// that another thread forks while looks run, and that stay short of their exec (as a child may
// on a busy machine), keep whatever was open at their fork.
TEST_F(RootLeaseTest, ALookForLongWorkLeavesNothingInAChildForkedMeanwhile) {
  constexpr int kChildren = 200;
  std::atomic<bool> forking{true};
  std::vector<pid_t> children;
  std::thread forker([&] {
    for (int i = 0; i < kChildren && forking; ++i) {
      pid_t pid = ::fork();
      if (pid == 0) {
        // Only system calls here: the parent has other threads. Ends with the forking thread.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::pause();
        ::_exit(0);
      }
      if (pid > 0) children.push_back(pid);
    }
    forking = false;
  });
  int looks = 0;
  Status look;
  while (forking && look) {
    look = RootLease::refuse_while_long_work_runs(root_);
    ++looks;
  }
  forking = false;
  forker.join();
  for (pid_t child : children) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  EXPECT_TRUE(look) << look.error() << " (look " << looks << ", " << children.size()
                    << " children)";
}

// A mark of long work that cannot be opened or looked at could hide long work: a move is refused,
// naming the mark, as it is for any lock file it cannot take, and nothing moves. Once the marks
// are sound again the same move goes through.
TEST_F(RootLeaseTest, AMarkOfLongWorkThatCannotBeLookedAtRefusesAMove) {
  const fs::path default_root = home_ / ".zelmorvin";
  write_file(default_root / "root_config.json", Json{{"custom_root", root_.string()}}.dump());
  const std::string recorded = read_file(default_root / "root_config.json");
  root_var_.emplace("ZELMORVIN_ROOT", std::nullopt);
  write_file(base_ / "elsewhere", "");
  struct Shape {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const Shape shapes[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"a link", [this](const fs::path& p) { fs::create_symlink(base_ / "elsewhere", p); }},
      {"another user's file",
       [](const fs::path& p) {
         write_file(p, "");
         ASSERT_EQ(::chmod(p.c_str(), 0), 0);
       }},
  };
  const Json move{{"path", (base_ / "target").string()}, {"migrate", true}};
  for (const char* mark : {"root_lease_pip.lock", "root_lease_bridge.lock"}) {
    for (const auto& shape : shapes) {
      SCOPED_TRACE(std::string(mark) + ", " + shape.name);
      const fs::path file = root_ / mark;
      fs::remove(file);
      shape.make(file);
      ASSERT_TRUE(test::give_to_unprivileged_user(base_));
      if (std::string_view(shape.name) == "another user's file") (void)::chown(file.c_str(), 0, 0);
      auto moved = test::invoke_unprivileged("set_custom_root_dir", move);
      ASSERT_TRUE(moved) << moved.error();
      EXPECT_FALSE(moved->status.success());
      EXPECT_NE(moved->err.find(mark), std::string::npos) << moved->err;
      EXPECT_TRUE(fs::exists(root_ / "workspaces/w1"));
      EXPECT_FALSE(fs::exists(base_ / "target/workspaces"));
      EXPECT_EQ(read_file(default_root / "root_config.json"), recorded);
      fs::remove(file);
    }
  }
  auto moved = test::invoke_unprivileged("set_custom_root_dir", move);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_TRUE(moved->status.success()) << moved->err;
  EXPECT_TRUE(fs::exists(base_ / "target/workspaces/w1"));
}

}  // namespace
}  // namespace zv::data
