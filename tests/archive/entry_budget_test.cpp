// A tree past the walk's budget of 1,000,000 entries is refused by a backup export and by a
// data-root move before any list of it is built: memory stays small, nothing is written, and
// the move leaves no target folder behind, whichever moved folder holds the tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/json.hpp"
#include "data/tree_walk.hpp"
#include "support/bounded_invoke.hpp"
#include "support/free_port.hpp"
#include "support/temp_env.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

// A refusal holds no list of the tree: far below what a million entries would take.
constexpr uint64_t kSmall = uint64_t{64} << 20;
// The bound of the child itself: a broken guard ends there instead of eating the machine.
const test::Limits kLimits{.memory_bytes = uint64_t{1} << 30, .cpu_seconds = 120};

class EntryBudgetTest : public test::TempEnvTest {
 protected:
  // `count` names in `dir`, hard links of a few empty files: one entry each, few inodes.
  static void many_entries(const fs::path& dir, uint64_t count) {
    constexpr uint64_t kLinksPerFile = 60000;  // below the file system's link limit
    fs::create_directories(dir);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (uint64_t i = 0; i < count; ++i) {
      std::string name = "f" + std::to_string(i);
      if (i % kLinksPerFile == 0) {
        int file = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        ::close(file);
        continue;
      }
      std::string first = "f" + std::to_string(i - i % kLinksPerFile);
      ASSERT_EQ(::linkat(fd, first.c_str(), fd, name.c_str(), 0), 0) << name;
    }
    ::close(fd);
  }

  test::Bounded refused(const std::string& command, const Json& payload) {
    auto ran = test::bounded_invoke(command, payload, base_, kLimits);
    EXPECT_TRUE(ran.answered() && !ran.status.success()) << ran.status.describe();
    return ran;
  }
};

// The budget is checked at each entry, not after the walk: a walk past it sees no more
// entries than the budget allows, however large the tree.
TEST_F(EntryBudgetTest, AWalkPastTheBudgetSeesNoMoreThanTheBudget) {
  for (int i = 0; i < 50; ++i) write_file(base_ / "tree" / ("f" + std::to_string(i)), "");
  for (uint64_t budget : {1, 10, 49}) {
    SCOPED_TRACE(budget);
    uint64_t seen = 0;
    Status walked = visit_tree(base_ / "tree", {.max_entries = budget},
                               [&](const WalkEntry&, const WalkPlace&) -> Status {
                                 ++seen;
                                 return {};
                               });
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.error(), "too many files below " + (base_ / "tree").string() + " (more than " +
                                  std::to_string(budget) + ")");
    EXPECT_LE(seen, budget);
  }
}

TEST_F(EntryBudgetTest, ABackupPastTheBudgetIsRefusedCheaply) {
  const fs::path many = root_ / "workspaces/w1/skills/many";
  // The workspace folder, skills, the folder and its files: one more than the budget.
  many_entries(many, kWalkEntryBudget - 2);
  test::HeldPort silent;

  auto backup = refused("export_workspace_backup", {{"workspaceId", "w1"},
                                                    {"outputDir", (base_ / "out").string()},
                                                    {"includeUserdata", false},
                                                    {"includeMedia", false},
                                                    {"apiPort", silent.port()}});
  EXPECT_NE(backup.err.find("too many files below " + (root_ / "workspaces/w1").string() +
                            " (more than 1000000)"),
            std::string::npos)
      << backup.err;
  EXPECT_LT(backup.peak_bytes, kSmall);
  EXPECT_FALSE(fs::exists(base_ / "out"));
}

// Every moved folder, not only workspaces: a move fails before anything is recorded or
// removed, and takes back what it made. One test for each folder, each with its own tree, so
// each refusal has the test runner's whole time. The root is the home's default one, as a
// move needs.
class MovePastTheBudgetTest : public EntryBudgetTest,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(MovePastTheBudgetTest, IsRefusedCheaplyAndChangesNothing) {
  const fs::path dir = GetParam();
  root_var_.emplace("ZELMORVIN_ROOT", std::nullopt);
  const fs::path old_root = home_ / ".zelmorvin";
  const fs::path moved_dirs[] = {"workspaces", "venv", "runtime", "run", "logs", "modules", "bin"};
  for (const fs::path& other : moved_dirs) write_file(old_root / other / "kept", "k");
  write_file(old_root / "state.json", "{}");
  // The folder itself, "kept", "many" and its files: one more than the budget.
  many_entries(old_root / dir / "many", kWalkEntryBudget - 2);

  auto move =
      refused("set_custom_root_dir", {{"path", (base_ / "new/root").string()}, {"migrate", true}});
  EXPECT_NE(move.err.find("关键目录 " + dir.string() +
                          " 复制失败，已中止迁移，配置未更改。错误: too many files"),
            std::string::npos)
      << move.err;
  EXPECT_LT(move.peak_bytes, kSmall);
  EXPECT_FALSE(fs::exists(base_ / "new")) << "no target folder is left behind";
  EXPECT_FALSE(fs::exists(old_root / "root_config.json"));
  for (const fs::path& other : moved_dirs) {
    EXPECT_TRUE(fs::exists(old_root / other / "kept")) << other;
  }
  EXPECT_TRUE(fs::exists(old_root / "state.json"));
}

INSTANTIATE_TEST_SUITE_P(EveryMovedFolder, MovePastTheBudgetTest,
                         ::testing::Values("workspaces", "venv", "runtime", "run", "logs",
                                           "modules", "bin"));

}  // namespace
}  // namespace zv::data
