// A clean-up keeps every folder that is, or holds, a data root the program knows, whatever name
// the root is known under: the folders are compared by identity with the root as walked (links
// followed) and with each folder above it. The root's lineage taken once for a whole removal
// answers as each single call does.
#include "data/known_roots.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/json.hpp"
#include "core/unique_fd.hpp"
#include "data/owned_identity.hpp"
#include "support/temp_env.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

class KnownRootsTest : public test::TempEnvTest {};

TEST_F(KnownRootsTest, AFolderThatIsOrHoldsAKnownRootIsKeptWhateverTheRootsName) {
  // The recorded root lies on a "disk" reached through a link; the root in use is not there yet.
  const fs::path real = base_ / "disk/data/custom";
  fs::create_directories(real);
  fs::create_directory_symlink(base_ / "disk", base_ / "to-disk");
  const fs::path recorded = base_ / "to-disk/data/custom";
  write_file(home_ / ".zelmorvin/root_config.json",
             Json{{"custom_root", recorded.string()}}.dump());
  fs::create_directories(base_ / "disk/beside");
  write_file(real / "workspaces/w/.env", "A=1");
  auto is = [](const fs::path& root) { return "是数据目录 " + root.string() + "，已保留"; };
  auto holds = [](const fs::path& root) { return "含有数据目录 " + root.string() + "，已保留"; };
  struct Case {
    fs::path entry;
    std::string refusal;  // empty: it may go
  };
  const Case cases[] = {
      {real, is(recorded)},
      {base_ / "disk/data", holds(recorded)},
      {base_ / "disk", holds(recorded)},
      {home_ / ".zelmorvin", is(home_ / ".zelmorvin")},
      {home_, holds(home_ / ".zelmorvin")},
      {base_, holds(root_)},    // the root in use would be made there
      {base_ / "to-disk", ""},  // the link itself, not what it leads to
      {base_ / "disk/beside", ""},
      {real / "workspaces", ""},
      {real / "workspaces/w/.env", ""},
  };
  const KnownRootLineage lineage = KnownRootLineage::take();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    struct stat st;
    ASSERT_EQ(::lstat(c.entry.c_str(), &st), 0);
    UniqueFd parent(::open(c.entry.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(parent);
    const Status verdicts[] = {
        refuse_removing_a_known_root(st),
        refuse_removing_a_known_root(parent.get(), c.entry.filename().c_str()),
        lineage.refuse_removing(st),
    };
    for (const Status& verdict : verdicts) {
      if (c.refusal.empty()) {
        EXPECT_TRUE(verdict) << verdict.error();
      } else {
        ASSERT_FALSE(verdict);
        EXPECT_EQ(verdict.error(), c.refusal);
      }
    }
  }
}

}  // namespace
}  // namespace zv::data
