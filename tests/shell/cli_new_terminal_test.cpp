// Where two data roots both register a command, a new terminal runs the one whose block its shell
// reads last; the status of each root says, for each of its commands that a new terminal runs
// from elsewhere, which file runs and which root's it is (none: a program of the user's or the
// system's of that name that comes first on PATH).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "support/cli_roots.hpp"
#include "support/invoke.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;

class CliNewTerminalTest : public test::CliRootsTest {
 protected:
  void SetUp() override {
    CliRootsTest::SetUp();
    add_other_root();
    write_file(home_ / ".bashrc", "alias ll=ls\n");
    const char* path = std::getenv("PATH");
    mine_ = base_ / "mine";
    fs::create_directories(mine_);
    path_.emplace("PATH", mine_.string() + ":" + (path ? path : "/usr/bin:/bin"));
  }
  void TearDown() override {
    path_.reset();
    CliRootsTest::TearDown();
  }

  // A registration of zv at `root`.
  void register_at(const fs::path& root, bool add_to_path = true) {
    test::EnvVar at("ZELMORVIN_ROOT", root.string());
    auto r = test::invoke("register_cli", registration({"zv"}, add_to_path));
    ASSERT_TRUE(r) << r.error();
  }
  // What the status of `root` says runs elsewhere.
  Json elsewhere_at(const fs::path& root) {
    test::EnvVar at("ZELMORVIN_ROOT", root.string());
    return (*test::invoke("get_cli_status"))["runsElsewhere"];
  }
  static Json runs(const fs::path& file, const std::optional<fs::path>& root) {
    return Json::array({{{"command", "zv"},
                         {"path", file.string()},
                         {"root", root ? Json(root->string()) : Json()}}});
  }

  fs::path mine_;  // a folder of the user's on PATH
  std::optional<test::EnvVar> path_;
};

TEST_F(CliNewTerminalTest, TheStatusSaysWhichRootsCommandANewTerminalRuns) {
  struct Case {
    const char* shape;
    const char* shell;
    std::function<void()> steps;
    Json at_root, at_other;                // what each root's status says runs elsewhere
    std::optional<fs::path> runs_in_bash;  // whose zv a new bash runs, where it is asked
  };
  const Json none = Json::array();
  const Case cases[] = {
      {"the other root registered last", "/bin/bash",
       [&] {
         register_at(root_);
         register_at(other_);
       },
       runs(other_ / "bin/zv", other_), none, other_},
      {"this root registered again last", "/bin/bash",
       [&] {
         register_at(root_);
         register_at(other_);
         register_at(root_);
       },
       none, runs(root_ / "bin/zv", root_), root_},
      {"zsh, the other root registered last", "/usr/bin/zsh",
       [&] {
         register_at(root_);
         register_at(other_);
       },
       runs(other_ / "bin/zv", other_), none, std::nullopt},
      {"the other root without PATH", "/bin/bash",
       [&] {
         register_at(root_);
         register_at(other_, false);
       },
       none, runs(root_ / "bin/zv", root_), root_},
      {"a program of the user's first on PATH, this root without PATH", "/bin/bash",
       [&] {
         write_file(mine_ / "zv", "#!/bin/sh\necho mine\n");
         fs::permissions(mine_ / "zv", fs::perms::owner_all);
         register_at(root_, false);
       },
       runs(mine_ / "zv", std::nullopt), none, std::nullopt},
      {"a link of the user's to this root's wrapper first on PATH", "/bin/bash",
       [&] {
         register_at(root_, false);
         fs::create_symlink(root_ / "bin/zv", mine_ / "zv");
       },
       none, none, std::nullopt},
      {"a file of the user's that does not run", "/bin/bash",
       [&] {
         write_file(mine_ / "zv", "not a program\n");
         register_at(root_, false);
       },
       none, none, std::nullopt},
      {"a shell that reads no profile of ours", "/bin/dash",
       [&] {
         register_at(root_);
         register_at(other_);
       },
       none, none, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    for (const fs::path& root : {root_, other_}) {
      fs::remove_all(root / "bin");
      fs::remove(root / "cli.json");
    }
    fs::remove(mine_ / "zv");
    write_file(home_ / ".bashrc", "alias ll=ls\n");
    fs::remove(home_ / ".zshrc");
    fs::remove(home_ / ".local/state/zelmorvin-velsario/shell-profiles.json");
    test::EnvVar shell("SHELL", c.shell);
    c.steps();
    EXPECT_EQ(elsewhere_at(root_), c.at_root);
    EXPECT_EQ(elsewhere_at(other_), c.at_other);
    if (c.runs_in_bash) {
      EXPECT_EQ(zv_in_a_new_shell(), served_by(*c.runs_in_bash));
    }
  }
}

}  // namespace
}  // namespace zv::shell
