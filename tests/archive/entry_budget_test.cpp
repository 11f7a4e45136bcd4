// A tree past the walk's budget of 1,000,000 entries is refused by a backup export and by a
// data-root move before any list of it is built: memory stays small, nothing is written, and
// the move leaves no target folder behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "data/tree_walk.hpp"
#include "support/free_port.hpp"
#include "support/temp_env.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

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

  // Runs the command in a process of its own: its error text, and its peak memory.
  static std::pair<std::string, uint64_t> refused(const std::string& command, const Json& payload) {
    auto ran = run_capture({.argv = {ZV_INVOKE_PATH, command, payload.dump()}});
    EXPECT_TRUE(ran && !ran->status.success());
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return {ran ? ran->err : ran.error(), static_cast<uint64_t>(usage.ru_maxrss) * 1024};
  }
};

TEST_F(EntryBudgetTest, TreesPastTheBudgetAreRefusedCheaply) {
  const fs::path many = root_ / "workspaces/w1/skills/many";
  // The workspace folder, skills, the folder and its files: one more than the budget.
  many_entries(many, kWalkEntryBudget - 2);
  constexpr uint64_t kSmall = uint64_t{64} << 20;
  test::HeldPort silent;

  auto [backup, backup_peak] =
      refused("export_workspace_backup", {{"workspaceId", "w1"},
                                          {"outputDir", (base_ / "out").string()},
                                          {"includeUserdata", false},
                                          {"includeMedia", false},
                                          {"apiPort", silent.port()}});
  EXPECT_NE(backup.find("too many files below " + (root_ / "workspaces/w1").string() +
                        " (more than 1000000)"),
            std::string::npos)
      << backup;
  EXPECT_LT(backup_peak, kSmall);
  EXPECT_FALSE(fs::exists(base_ / "out"));

  auto [move, move_peak] =
      refused("set_custom_root_dir", {{"path", (base_ / "new/root").string()}, {"migrate", true}});
  EXPECT_NE(move.find("关键目录 workspaces 复制失败，已中止迁移，配置未更改。错误: too many files"),
            std::string::npos)
      << move;
  EXPECT_LT(move_peak, kSmall);
  EXPECT_FALSE(fs::exists(base_ / "new")) << "no target folder is left behind";
  EXPECT_TRUE(fs::exists(many / "f1"));
  EXPECT_FALSE(fs::exists(home_ / ".zelmorvin/root_config.json"));
}

}  // namespace
}  // namespace zv::data
