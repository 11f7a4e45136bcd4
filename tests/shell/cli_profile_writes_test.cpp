// A shell profile is written whole through a temporary file and a rename, at the file a link
// leads to: a write cut short leaves every profile as it was, and an unregistration that cannot
// write one says why and keeps its record, so a later one can finish.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <future>
#include <mutex>
#include <optional>

#include "core/json.hpp"
#include "core/regular_file.hpp"
#include "core/subprocess.hpp"
#include "support/cli_block.hpp"
#include "support/file_size_limit.hpp"
#include "support/invoke.hpp"
#include "support/repeated_text.hpp"
#include "support/shipped_server.hpp"
#include "support/unprivileged.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;

class CliProfileWritesTest : public test::ShippedServerTest {
 protected:
  void SetUp() override {
    ShippedServerTest::SetUp();
    write_file(root_ / "venv/bin/python", "#!/bin/sh\n");
    fs::permissions(root_ / "venv/bin/python", fs::perms::owner_all);
    fs::create_directories(dotfiles());
  }

  fs::path dotfiles() const { return base_ / "dotfiles"; }

  // A fresh .bashrc holding `original_`, a file or a link to one; answers the file.
  fs::path bashrc(const fs::path& link_text) {
    for (const fs::path& p : {home_ / ".bashrc", home_ / ".zshrc", dotfiles() / "bashrc"}) {
      fs::remove(p);
    }
    fs::remove(root_ / "cli.json");
    if (link_text.empty()) {
      write_file(home_ / ".bashrc", original_);
      return home_ / ".bashrc";
    }
    write_file(dotfiles() / "bashrc", original_);
    fs::create_symlink(link_text, home_ / ".bashrc");
    return dotfiles() / "bashrc";
  }

  // Whether `file` holds `text`; a failure names its size, not its megabyte of text.
  static testing::AssertionResult holds(const fs::path& file, const std::string& text) {
    std::string got = read_file(file);
    if (got == text) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << file << " holds " << got.size() << " bytes, not the " << text.size() << " expected";
  }

  static std::vector<std::string> temp_files(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string name = e.path().filename().string();
      if (name.starts_with(".zv-tmp-")) names.push_back(name);
    }
    return names;
  }

  const Json register_ = {{"commands", {"zv"}}, {"addToPath", true}};
  // What a refused profile's answer ends with.
  const std::string way_on_ = "（可取消勾选“添加到 PATH”后重新注册，不会改动 shell 配置文件）";
  const std::string original_ =
      test::times("export A=1  # a line of the user's\r\n", 6000) + "no final line break";
};

// The .bashrc is too large for the file-size limit once the block is added; the .zshrc before
// it takes the block. Every profile is made ready before anything is written: a registration
// that fails, or is killed for the limit, has written no profile, wrapper or record, and the
// next one clears what the killed one left and goes through.
TEST_F(CliProfileWritesTest, AWriteCutShortLeavesEveryProfileAsItWas) {
  struct Case {
    const char* shape;
    fs::path link_text;  // empty: a file
    bool killed;         // by SIGXFSZ, instead of a failed write
  };
  const Case cases[] = {
      {"a file", {}, false},
      {"a relative link", "../dotfiles/bashrc", false},
      {"an absolute link", dotfiles() / "bashrc", false},
      {"a file, the writer killed", {}, true},
  };
  const rlim_t limit = original_.size() + 16;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    const fs::path file = bashrc(c.link_text);
    write_file(home_ / ".zshrc", "z\n");
    if (c.killed) {
      auto r = run_capture({.argv = {"prlimit", "--fsize=" + std::to_string(limit), "--core=0",
                                     ZV_INVOKE_PATH, "register_cli", register_.dump()}});
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->status.signal, SIGXFSZ) << r->status.describe();
    } else {
      test::FileSizeLimit small(limit);
      auto r = test::invoke("register_cli", register_);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "写入 " + (home_ / ".bashrc").string() +
                               " 失败: File too large (os error 27)" + way_on_);
    }
    EXPECT_TRUE(holds(file, original_));
    EXPECT_EQ(fs::is_symlink(home_ / ".bashrc"), !c.link_text.empty());
    EXPECT_TRUE(temp_files(dotfiles()).empty());
    EXPECT_FALSE(fs::exists(root_ / "cli.json"));
    EXPECT_FALSE(fs::exists(root_ / "bin/zv"));
    EXPECT_EQ(read_file(home_ / ".zshrc"), "z\n");
    if (c.killed) {
      ASSERT_TRUE(test::invoke("register_cli", register_));
      ASSERT_TRUE(test::invoke("unregister_cli"));
      EXPECT_TRUE(holds(file, original_));
      EXPECT_EQ(read_file(home_ / ".zshrc"), "z\n");
    }
    EXPECT_EQ(temp_files(home_), std::vector<std::string>());
  }
}

// An unregistration that cannot take away a block or a wrapper says why and changes nothing it
// cannot change back: the wrappers, the blocks and cli.json stay together, so a later one can
// finish.
TEST_F(CliProfileWritesTest, AnUnregistrationThatCannotFinishKeepsEverythingTogether) {
  auto chmod = [](const fs::path& p, mode_t mode) { ASSERT_EQ(::chmod(p.c_str(), mode), 0); };
  const std::string denied = " 失败: Permission denied (os error 13)";
  struct Case {
    const char* shape;
    fs::path link_text;               // empty: a file
    std::function<void(bool)> block;  // true: in the way, false: out of it again
    std::string failure;
    bool size_limit = false;
  };
  const Case cases[] = {
      {"a read-only home",
       {},
       [&](bool on) { chmod(home_, on ? 0555 : 0755); },
       "写入 " + (home_ / ".zshrc").string() + denied},
      {"a read-only folder the link leads to", "../dotfiles/bashrc",
       [&](bool on) { chmod(dotfiles(), on ? 0555 : 0755); },
       "写入 " + (home_ / ".bashrc").string() + denied},
      {"an unreadable profile",
       {},
       [&](bool on) { chmod(home_ / ".bashrc", on ? 0200 : 0644); },
       "读取 " + (home_ / ".bashrc").string() + denied},
      {"a file-size limit",
       {},
       [](bool) {},
       "写入 " + (home_ / ".bashrc").string() + " 失败: File too large (os error 27)",
       true},
      {"a read-only wrapper folder",
       {},
       [&](bool on) { chmod(root_ / "bin", on ? 0555 : 0755); },
       "删除 " + (root_ / "bin/zv").string() + denied},
      {"a wrapper folder that cannot be searched",
       {},
       [&](bool on) { chmod(root_ / "bin", on ? 0600 : 0755); },
       "删除 " + (root_ / "bin/zv").string() + denied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    const fs::path file = bashrc(c.link_text);
    ASSERT_TRUE(test::invoke("register_cli", register_));
    const std::string registered = read_file(file);
    ASSERT_TRUE(test::give_to_unprivileged_user(base_));
    c.block(true);
    Result<Output> r = fail("not run");
    {
      std::optional<test::FileSizeLimit> limit;
      if (c.size_limit) limit.emplace(original_.size() / 2);
      r = test::invoke_unprivileged("unregister_cli", Json::object());
    }
    c.block(false);
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(r->status.success());
    EXPECT_EQ(r->err, c.failure + "\n");
    EXPECT_TRUE(holds(file, registered));
    EXPECT_TRUE(fs::exists(root_ / "cli.json"));
    EXPECT_TRUE(fs::exists(root_ / "bin/zv"));

    auto again = test::invoke_unprivileged("unregister_cli", Json::object());
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(again->status.success()) << again->err;
    EXPECT_TRUE(holds(file, original_));
    EXPECT_FALSE(fs::exists(root_ / "cli.json"));
    EXPECT_FALSE(fs::exists(root_ / "bin"));
  }
}

// A profile that does not take the block refuses the registration with nothing changed, and the
// refusal names the way on: a registration without PATH, which then goes through and leaves the
// profile as it is.
TEST_F(CliProfileWritesTest, EveryRefusedProfileNamesTheWayOn) {
  const std::string profile = (home_ / ".bashrc").string();
  const std::string denied = "写入 " + profile + " 失败: Permission denied (os error 13)";
  struct Case {
    const char* shape;
    fs::path link_text;              // empty: a file
    std::function<void(bool)> make;  // true: made, false: undone
    std::string failure;
  };
  auto chmod = [](const fs::path& p, mode_t mode) { ASSERT_EQ(::chmod(p.c_str(), mode), 0); };
  const Case cases[] = {
      {"a hard link of the user's own file",
       {},
       [&](bool on) {
         if (on) fs::create_hard_link(home_ / ".bashrc", dotfiles() / "copy");
         if (!on) fs::remove(dotfiles() / "copy");
       },
       "写入 " + profile + " 失败: refusing to replace a file that has other names (hard links)"},
      {"a read-only profile",
       {},
       [&](bool on) { chmod(home_ / ".bashrc", on ? 0444 : 0644); },
       denied},
      {"an unreadable profile",
       {},
       [&](bool on) { chmod(home_ / ".bashrc", on ? 0200 : 0644); },
       "读取 " + profile + " 失败: Permission denied (os error 13)"},
      {"a read-only folder its link leads to", "../dotfiles/bashrc",
       [&](bool on) { chmod(dotfiles(), on ? 0555 : 0755); }, denied},
      {"a link to a file of the program's",
       {},
       [&](bool on) {
         fs::remove(home_ / ".bashrc");
         if (on) {
           write_file(root_ / "state.json", "{}");
           fs::create_symlink(root_ / "state.json", home_ / ".bashrc");
         }
       },
       "写入 " + profile + " 失败: 它是或指向程序管理的文件，未做任何更改"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    const fs::path file = bashrc(c.link_text);
    fs::remove_all(root_ / "bin");
    c.make(true);
    const std::string before = read_file(home_ / ".bashrc");
    ASSERT_TRUE(test::give_to_unprivileged_user(base_));
    auto refused = test::invoke_unprivileged("register_cli", register_);
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_FALSE(refused->status.success());
    EXPECT_EQ(refused->err, c.failure + way_on_ + "\n");
    EXPECT_EQ(read_file(home_ / ".bashrc"), before);
    EXPECT_FALSE(fs::exists(root_ / "cli.json"));
    EXPECT_FALSE(fs::exists(root_ / "bin"));

    auto without =
        test::invoke_unprivileged("register_cli", Json{{"commands", {"zv"}}, {"addToPath", false}});
    ASSERT_TRUE(without) << without.error();
    EXPECT_TRUE(without->status.success()) << without->err;
    EXPECT_EQ(read_file(home_ / ".bashrc"), before);
    EXPECT_TRUE(fs::exists(root_ / "bin/zv"));
    c.make(false);
  }
}

// A registration never makes a profile larger than a profile may be read, so that every later
// unregistration can read it: one the block would take past that refuses the registration
// before anything is written. A profile that ends just at the limit is taken.
TEST_F(CliProfileWritesTest, ARegistrationNeverGrowsAProfilePastWhatItsReaderTakes) {
  const std::string block = test::cli_block(root_);
  const size_t room = kSmallFileCap - block.size();  // the largest profile that still fits
  struct Case {
    const char* shape;
    const char* profile;
    size_t size;
    bool final_break;
    bool fits;
  };
  const Case cases[] = {
      {"just fits", ".bashrc", room, true, true},
      {"one byte over", ".bashrc", room + 1, true, false},
      {"no final line break, just fits", ".bashrc", room - 1, false, true},
      {"no final line break, one byte over", ".bashrc", room, false, false},
      {"the first profile one byte over", ".zshrc", room + 1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    for (const char* name : {".bashrc", ".zshrc"}) fs::remove(home_ / name);
    fs::remove_all(root_ / "bin");
    fs::remove(root_ / "cli.json");
    std::string original = test::times("export A=1\n", c.size / 11);
    original += std::string(c.size - original.size(), '#');
    original.back() = c.final_break ? '\n' : '#';
    write_file(home_ / c.profile, original);
    const char* other = std::string_view(c.profile) == ".bashrc" ? ".zshrc" : ".bashrc";

    auto r = test::invoke("register_cli", register_);
    if (c.fits) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(fs::file_size(home_ / c.profile), kSmallFileCap);
      ASSERT_TRUE(test::invoke("unregister_cli"));
      EXPECT_TRUE(holds(home_ / c.profile, original));
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (home_ / c.profile).string() +
                             " 过大：加入 PATH 配置后将超过 4 MiB，未做任何更改" + way_on_);
    EXPECT_TRUE(holds(home_ / c.profile, original));
    EXPECT_FALSE(fs::exists(home_ / other));
    EXPECT_FALSE(fs::exists(root_ / "bin"));
    EXPECT_FALSE(fs::exists(root_ / "cli.json"));
    EXPECT_EQ(temp_files(home_), std::vector<std::string>());
  }
}

// Registrations and unregistrations of several processes at once each take their turn whole:
// once the last is done (and the block it left taken away), the profiles are as the user left
// them, with no line break of ours left behind and no profile of ours.
TEST_F(CliProfileWritesTest, SeveralProcessesAtOnceLeaveTheProfilesAsTheUserLeftThem) {
  const std::string original = "alias ll=ls";
  for (const char* name : {".bashrc", ".zshrc"}) fs::remove(home_ / name);
  write_file(home_ / ".bashrc", original);
  constexpr int kProcesses = 10;
  constexpr int kRounds = 3;
  std::mutex mutex;
  std::vector<std::string> failed;
  std::vector<std::future<void>> done;
  for (int p = 0; p < kProcesses; ++p) {
    done.push_back(std::async(std::launch::async, [&] {
      for (int round = 0; round < kRounds; ++round) {
        // An unregistration after another one finds nothing to do: only registrations fail.
        auto r = test::invoke_process("register_cli", register_);
        (void)test::invoke_process("unregister_cli", Json::object());
        if (!r) {
          std::lock_guard lock(mutex);
          failed.push_back(r.error());
        }
      }
    }));
  }
  for (auto& d : done) d.get();
  EXPECT_EQ(failed, std::vector<std::string>());
  if (fs::exists(root_ / "cli.json")) {
    ASSERT_TRUE(test::invoke("unregister_cli"));
  }
  EXPECT_EQ(read_file(home_ / ".bashrc"), original);
  EXPECT_FALSE(fs::exists(home_ / ".zshrc"));
  EXPECT_EQ(temp_files(home_), std::vector<std::string>());
}

}  // namespace
}  // namespace zv::shell
