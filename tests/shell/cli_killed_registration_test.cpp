// A registration killed while it writes leaves no half-made command and no temporary file on the
// PATH: its wrappers are written whole in a folder of its own inside the wrapper folder, which a
// terminal never looks into for commands, and each is made executable and goes into place by a
// rename only at the end. What it left is the program's own: the next unregistration takes it
// away with the rest, leaving no wrapper folder behind, and the next registration goes through
// as if nothing had happened.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>

#include "core/subprocess.hpp"
#include "shell/cli_wrappers.hpp"
#include "shell/profile_file.hpp"
#include "shell/staged_wrappers.hpp"
#include "support/cli_roots.hpp"
#include "support/entry_state.hpp"
#include "support/invoke.hpp"
#include "support/temp_writer.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;

class CliKilledRegistrationTest : public test::CliRootsTest {
 protected:
  void SetUp() override {
    CliRootsTest::SetUp();
    make_python(root_);
    write_file(home_ / ".bashrc", user_);
  }

  // A registration of `names` in a process of its own, killed once it reaches `point` (a step of
  // its wrappers, or "profiles": while it writes the shell profiles), as it says on a pipe.
  static void killed_registration(const std::vector<std::string>& names, bool add_to_path,
                                  const std::string& point) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      auto at = [&](const std::string& step) {
        if (step != point) return;
        (void)!::write(fds[1], "here\n", 5);
        for (;;) ::pause();
      };
      set_wrapper_step_hook(at);
      set_profile_swap_hook([&](SwapStep step, const fs::path&) {
        if (step == SwapStep::Checking) at("profiles");
      });
      (void)make_registration(names, add_to_path);
      ::_exit(0);
    }
    ::close(fds[1]);
    std::string line;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_EQ(line, "here") << "the registration never got to " << point;
    ASSERT_TRUE(WIFSIGNALED(status));
  }

  // The names a new bash with only the wrapper folder on PATH offers as commands from there.
  std::set<std::string> commands_a_terminal_offers() const {
    const fs::path bin = root_ / "bin";
    auto out = run_capture({.argv = {"/bin/bash", "--norc", "--noprofile", "-c", "compgen -c"},
                            .env = {{"PATH", bin.string()}, {"HOME", home_.string()}}});
    EXPECT_TRUE(out) << out.error();
    std::set<std::string> offered;
    const std::set<std::string> there = names_in(bin);
    std::string_view rest = out ? std::string_view(out->out) : "";
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      const std::string name(rest.substr(0, end));
      if (there.count(name)) offered.insert(name);
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    return offered;
  }

  const std::string user_ = "alias ll=ls\n";
};

TEST_F(CliKilledRegistrationTest, AKilledRegistrationLeavesNoHalfMadeCommandOnThePath) {
  const fs::path bin = root_ / "bin";
  struct Case {
    bool add_to_path;
    const char* point;
  };
  const Case cases[] = {
      {true, "staged zv"},   {true, "staged zelmorvin"},   {true, "profiles"},
      {true, "placing zv"},  {true, "placing zelmorvin"},  {false, "staged zelmorvin"},
      {false, "placing zv"}, {false, "placing zelmorvin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.point) + (c.add_to_path ? ", with PATH" : ", without PATH"));
    // A registration there already, whose folder a new terminal looks through.
    ASSERT_TRUE(test::invoke("register_cli", registration({"zv"}, false)));
    const std::string wrapper = read_file(bin / "zv");

    killed_registration({"zv", "zelmorvin"}, c.add_to_path, c.point);

    // Every file in the folder is a whole wrapper under a command's name; nothing else there is
    // executable or taken for a command.
    for (const auto& name : names_in(bin)) {
      SCOPED_TRACE(name);
      const fs::path at = bin / name;
      struct stat st;
      ASSERT_EQ(::lstat(at.c_str(), &st), 0);
      if (S_ISDIR(st.st_mode)) {
        // A killed registration's own folder: what it staged there runs nowhere, not even
        // from inside it.
        EXPECT_TRUE(name.starts_with("."));
        for (const auto& staged : names_in(at)) {
          struct stat sst;
          ASSERT_EQ(::lstat((at / staged).c_str(), &sst), 0);
          EXPECT_TRUE(S_ISREG(sst.st_mode)) << staged;
          EXPECT_EQ(sst.st_mode & 0111, 0u) << staged;
        }
        continue;
      }
      EXPECT_TRUE(name == "zv" || name == "zelmorvin");
      EXPECT_EQ(read_file(at), wrapper);
      EXPECT_EQ(st.st_mode & 07777, 0755u);
    }
    const std::set<std::string> offered = commands_a_terminal_offers();
    for (const auto& name : offered) EXPECT_TRUE(name == "zv" || name == "zelmorvin") << name;
    EXPECT_TRUE(offered.count("zv"));

    // The unregistration takes back what the killed one did and what it left: nothing stays.
    auto gone = test::invoke("unregister_cli");
    ASSERT_TRUE(gone) << gone.error();
    EXPECT_FALSE(fs::exists(bin)) << *gone;
    EXPECT_FALSE(fs::exists(root_ / "cli.json"));
    EXPECT_EQ(read_file(home_ / ".bashrc"), user_);
    EXPECT_FALSE(fs::exists(home_ / ".zshrc"));
    // Nor beside the profiles: a killed profile write's copy goes too.
    for (const auto& name : names_in(home_)) EXPECT_FALSE(name.starts_with(".zv-tmp-")) << name;
  }
}

// A registration after a killed one clears what that left and writes its wrappers whole.
TEST_F(CliKilledRegistrationTest, TheNextRegistrationClearsWhatAKilledOneLeft) {
  const fs::path bin = root_ / "bin";
  killed_registration({"zv", "zelmorvin"}, false, "placing zelmorvin");
  ASSERT_NE(names_in(bin), (std::set<std::string>{"zv"}));  // something of its own stays
  auto again = test::invoke("register_cli", registration({"zv", "zelmorvin"}, false));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, "CLI 命令已注册: zv, zelmorvin");
  EXPECT_EQ(names_in(bin), (std::set<std::string>{"zelmorvin", "zv"}));
  auto out = run_capture({.argv = {(bin / "zelmorvin").string(), "serve"}});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->out, served_by(root_));
}

// The temporary file an earlier version's killed registration left beside the wrappers goes
// with the unregistration too; one a live writer holds stays, and keeps the folder.
TEST_F(CliKilledRegistrationTest, AnEarlierVersionsLeftoverGoesWithTheUnregistration) {
  const fs::path bin = root_ / "bin";
  for (const bool writer_lives : {false, true}) {
    SCOPED_TRACE(writer_lives ? "its writer lives" : "its writer was killed");
    ASSERT_TRUE(test::invoke("register_cli", registration({"zv"}, false)));
    test::TempWriter writer(bin);
    if (!writer_lives) writer.kill();
    ASSERT_TRUE(fs::exists(writer.temp()));
    auto gone = test::invoke("unregister_cli");
    ASSERT_TRUE(gone) << gone.error();
    EXPECT_EQ(fs::exists(writer.temp()), writer_lives);
    EXPECT_EQ(fs::exists(bin), writer_lives) << *gone;
    writer.kill();
    fs::remove_all(bin);
  }
}

// Only what a killed registration made goes as its leftover: its staging folder carries the
// writer's mark (or, killed before it was marked, holds nothing). A file or folder of the
// user's that is only named like one, its writer gone, stays byte for byte through the next
// registration and unregistration, and keeps the wrapper folder.
TEST_F(CliKilledRegistrationTest, WhatOnlyLooksLikeAKilledRegistrationsLeftoverStays) {
  const fs::path bin = root_ / "bin";
  auto dead = spawn({.argv = {"true"}});
  ASSERT_TRUE(dead) << dead.error();
  dead->wait();
  // A writer gone: its pid, with a start that was never its.
  const std::string gone = std::to_string(dead->pid()) + "-1-";
  auto mark = [](const fs::path& at) {
    const std::string name = at.filename().string();
    ASSERT_EQ(::setxattr(at.c_str(), "user.zelmorvin.temp", name.data(), name.size(), 0), 0);
  };
  struct Case {
    const char* shape;
    std::string name;
    std::function<void(const fs::path& at)> make;
    bool goes;  // a killed registration's, taken away
  };
  const Case cases[] = {
      {"a staging folder a killed registration marked", ".zv-staging-" + gone + "5",
       [&](const fs::path& at) {
         write_file(at / (".zv-tmp-" + gone + "6"), "#!/bin/sh\n");
         mark(at);
       },
       true},
      {"a staging folder killed before it was marked", ".zv-staging-" + gone + "5",
       [](const fs::path& at) { fs::create_directories(at); }, true},
      {"a folder of the user's named like one", ".zv-staging-" + gone + "5",
       [](const fs::path& at) { write_file(at / "notes.txt", "the user's notes\n"); }, false},
      {"a file of the user's named like one", ".zv-staging-" + gone + "5",
       [](const fs::path& at) { write_file(at, "the user's\n"); }, false},
      {"a file of the user's named like a temporary file", ".zv-tmp-" + gone + "5",
       [](const fs::path& at) {
         write_file(at, "#!/bin/sh\necho mine\n");
         fs::permissions(at, fs::perms::owner_all);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    fs::remove_all(bin);
    fs::create_directories(bin);
    const fs::path at = bin / c.name;
    c.make(at);
    const std::string before = c.goes ? "" : test::entry_state(at);

    auto registered = test::invoke("register_cli", registration({"zv"}, false));
    ASSERT_TRUE(registered) << registered.error();
    EXPECT_EQ(fs::exists(at), !c.goes);
    auto gone_too = test::invoke("unregister_cli");
    ASSERT_TRUE(gone_too) << gone_too.error();
    if (c.goes) {
      EXPECT_FALSE(fs::exists(bin)) << *gone_too;
      continue;
    }
    EXPECT_EQ(test::entry_state(at), before);
    EXPECT_EQ(*gone_too, "CLI 命令已注销 (已删除: " + (bin / "zv").string() +
                             ") (已保留: " + bin.string() + ": 其中还有其他内容，已保留)");
  }
}

}  // namespace
}  // namespace zv::shell
