// A shell profile is written whole through a temporary file and a rename, at the file a link
// leads to: a write cut short leaves every profile as it was, and an unregistration that cannot
// write one says why and keeps its record, so a later one can finish.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <optional>

#include "core/json.hpp"
#include "core/subprocess.hpp"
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
  const std::string original_ =
      test::times("export A=1  # a line of the user's\r\n", 6000) + "no final line break";
};

// The .bashrc is too large for the file-size limit once the block is added; the .zshrc before
// it takes the block. A failed registration puts the .zshrc back; one killed for the limit is
// recorded, so an unregistration takes its block away.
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
      EXPECT_EQ(r.error(),
                "写入 " + (home_ / ".bashrc").string() + " 失败: File too large (os error 27)");
    }
    EXPECT_TRUE(holds(file, original_));
    EXPECT_EQ(fs::is_symlink(home_ / ".bashrc"), !c.link_text.empty());
    EXPECT_TRUE(temp_files(dotfiles()).empty());
    if (c.killed) {
      ASSERT_TRUE(test::invoke("unregister_cli"));
      EXPECT_TRUE(holds(file, original_));
    } else {
      EXPECT_FALSE(fs::exists(root_ / "cli.json"));
    }
    EXPECT_EQ(read_file(home_ / ".zshrc"), "z\n");
    EXPECT_EQ(temp_files(home_), std::vector<std::string>());
  }
}

TEST_F(CliProfileWritesTest, AnUnregistrationThatCannotWriteAProfileKeepsItsRecord) {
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

    auto again = test::invoke_unprivileged("unregister_cli", Json::object());
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(again->status.success()) << again->err;
    EXPECT_TRUE(holds(file, original_));
    EXPECT_FALSE(fs::exists(root_ / "cli.json"));
  }
}

}  // namespace
}  // namespace zv::shell
