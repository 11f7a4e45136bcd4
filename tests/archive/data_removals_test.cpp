// Every operation that removes or moves the program's data (a move, the rollback and the settling
// of a killed one, a move's take-back, the reset, the old-environment clean-up), against the
// shapes that matter: what the operation did not make stays and is named, a tree of any depth
// goes whole at the usual limit of open files, a data root used there but never recorded stays,
// and a move left pending is settled first, so its old copies never come back into use.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <ostream>

#include "core/json.hpp"
#include "core/unique_fd.hpp"
#include "data/open_below.hpp"
#include "data/paths.hpp"
#include "data/remover.hpp"
#include "data/root_move/root_move.hpp"
#include "runtime/environment_check.hpp"
#include "runtime/factory_reset.hpp"
#include "support/interrupted_move.hpp"
#include "support/temp_env.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

enum class Op { Move, Rollback, Settling, TakeBack, Reset, CleanUp };
enum class Shape { UserFileInside, HandMadeFolder, DeepTree, UnrecordedRoot, PendingMove };
// What becomes of the place the shape lies in.
enum class Expect {
  Goes,            // gone whole
  StaysNamed,      // what the operation did not make stays, and the answer names it
  SetAsideNamed,   // the same, with the rest of the item it lies in set aside under another
                   // name: no later move takes that for the data of its root
  RootStaysNamed,  // the unrecorded root stays, and the answer names it
  CopyGoes,        // the move's copy of the unrecorded root goes; the root itself stays
  NotBack,         // after a move home, none of the data the operation removed is back
};

struct Case {
  Op op;
  Shape shape;
  Expect expect;
};

// Each operation against each shape; a pending move is what the rollback, the settling and the
// take-back settle themselves.
constexpr Case kCases[] = {
    {Op::Move, Shape::UserFileInside, Expect::SetAsideNamed},
    {Op::Move, Shape::HandMadeFolder, Expect::StaysNamed},
    {Op::Move, Shape::DeepTree, Expect::Goes},
    {Op::Move, Shape::UnrecordedRoot, Expect::RootStaysNamed},
    {Op::Move, Shape::PendingMove, Expect::NotBack},
    {Op::Rollback, Shape::UserFileInside, Expect::SetAsideNamed},
    {Op::Rollback, Shape::HandMadeFolder, Expect::StaysNamed},
    {Op::Rollback, Shape::DeepTree, Expect::Goes},
    {Op::Rollback, Shape::UnrecordedRoot, Expect::CopyGoes},
    {Op::Settling, Shape::UserFileInside, Expect::SetAsideNamed},
    {Op::Settling, Shape::HandMadeFolder, Expect::StaysNamed},
    {Op::Settling, Shape::DeepTree, Expect::Goes},
    {Op::Settling, Shape::UnrecordedRoot, Expect::RootStaysNamed},
    {Op::TakeBack, Shape::UserFileInside, Expect::SetAsideNamed},
    {Op::TakeBack, Shape::HandMadeFolder, Expect::StaysNamed},
    {Op::TakeBack, Shape::DeepTree, Expect::Goes},
    {Op::TakeBack, Shape::UnrecordedRoot, Expect::CopyGoes},
    {Op::Reset, Shape::UserFileInside, Expect::Goes},
    {Op::Reset, Shape::HandMadeFolder, Expect::Goes},
    {Op::Reset, Shape::DeepTree, Expect::Goes},
    {Op::Reset, Shape::UnrecordedRoot, Expect::RootStaysNamed},
    {Op::Reset, Shape::PendingMove, Expect::NotBack},
    {Op::CleanUp, Shape::UserFileInside, Expect::Goes},
    {Op::CleanUp, Shape::HandMadeFolder, Expect::Goes},
    {Op::CleanUp, Shape::DeepTree, Expect::Goes},
    {Op::CleanUp, Shape::UnrecordedRoot, Expect::RootStaysNamed},
    {Op::CleanUp, Shape::PendingMove, Expect::NotBack},
};

constexpr const char* kOpNames[] = {"Move", "Rollback", "Settling", "TakeBack", "Reset", "CleanUp"};
constexpr const char* kShapeNames[] = {"UserFileInside", "HandMadeFolder", "DeepTree",
                                       "UnrecordedRootInside", "PendingMove"};

void PrintTo(const Case& c, std::ostream* os) {
  *os << kOpNames[static_cast<int>(c.op)] << " against " << kShapeNames[static_cast<int>(c.shape)];
}

// A tree deeper than half the open files a process may hold (as 600 levels are at the usual
// 1,024): a descriptor or two for each level would run out.
constexpr int kDepth = 200;
constexpr rlim_t kOpenFiles = 256;

std::string deep_path() {
  std::string path = "w/deep";
  for (int i = 0; i < kDepth; ++i) path += "/d";
  return path;
}

struct Outcome {
  bool ok = false;
  std::string text;  // the answer, or the error
};

Outcome outcome_of(const Result<Json>& r) {
  return {r.ok(), r ? r->dump() : r.error()};
}
Outcome outcome_of(const Result<std::string>& r) {
  return {r.ok(), r ? *r : r.error()};
}

class DataRemovalsTest : public test::TempEnvTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit_), 0);
    rlimit lowered{std::min(kOpenFiles, limit_.rlim_max), limit_.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }
  void TearDown() override {
    ::setrlimit(RLIMIT_NOFILE, &limit_);
    TempEnvTest::TearDown();
  }

  // A default root of a home of its own, recorded nowhere, holding every item.
  fs::path fresh_root() {
    home_var_.emplace("HOME", (base_ / "home").string());
    root_var_.emplace("ZELMORVIN_ROOT", std::nullopt);
    const fs::path root = base_ / "home/.zelmorvin";
    write_file(root / "workspaces/w/.env", "KEY=mine");
    write_file(root / "venv/w/.env", "KEY=mine");
    write_file(root / "runtime/r", "r");
    write_file(root / "logs/a.log", "log");
    write_file(root / "state.json", "{}");
    write_file(root / "cli.json", "{}");
    return root;
  }

  // Puts the shape into the folder `place` where it is made before the operation runs.
  static void make_before(Shape shape, const fs::path& place) {
    if (shape == Shape::DeepTree) {
      write_file(place / deep_path() / "bottom.txt", "bottom");
    } else if (shape == Shape::UnrecordedRoot) {
      write_file(place / "w/inner/state.json", "{}");
      write_file(place / "w/inner/root_lease.lock", "");
      write_file(place / "w/inner/data.txt", "theirs");
    }
  }

  // Puts the shape into the folder `place` once the operation made or copied it.
  void make_after(Shape shape, const fs::path& place) {
    if (shape == Shape::UserFileInside) {
      write_file(place / "mine.txt", "mine");
    } else if (shape == Shape::HandMadeFolder) {
      // Removed, as a user does: the folder made next may get the freed inode number.
      fs::remove_all(place);
      write_file(place / "mine.txt", "mine");
    }
  }

  Outcome run(const Case& c, const fs::path& root, const fs::path& target, const fs::path& other,
              const fs::path& place) {
    const bool pending = c.shape == Shape::PendingMove;
    if (c.op == Op::Move || c.op == Op::TakeBack) {
      if (pending) {
        test::interrupted_move(target, "placed workspaces");
        return outcome_of(set_custom_root_dir(other.string(), true));
      }
      const std::string shaped = c.op == Op::Move ? "copied workspaces" : "placed workspaces";
      return outcome_of(
          set_custom_root_dir(target.string(), true, {}, [&](const std::string& step) {
            if (step == shaped) make_after(c.shape, place);
            // The journal cannot be written any more: the move takes back what it placed.
            if (c.op == Op::TakeBack && step == "naming venv") {
              fs::remove(root / "root_move.json");
              write_file(root / "root_move.json/blocked", "");
            }
          }));
    }
    if (c.op == Op::Rollback || c.op == Op::Settling) {
      test::interrupted_move(target, c.op == Op::Rollback ? "placed cli.json" : "recorded");
      make_after(c.shape, place);
      return outcome_of(set_custom_root_dir(other.string(), false));
    }
    if (pending)
      test::interrupted_move(target, "recorded");  // the reset or clean-up runs in the target
    make_after(c.shape, place);
    return c.op == Op::Reset ? outcome_of(runtime::factory_reset([] { return size_t{0}; }))
                             : outcome_of(runtime::cleanup_old_environment(true, true));
  }

  rlimit limit_{};
};

TEST_P(DataRemovalsTest, RemovesOnlyWhatIsItsOwnAtAnyDepth) {
  const Case& c = GetParam();
  const fs::path root = fresh_root();
  const fs::path target = base_ / "target";
  const fs::path other = base_ / "other";
  const char* item = c.op == Op::CleanUp ? "venv" : "workspaces";
  // Where the shape lies: the item the operation removes, in the target for what a move
  // placed there.
  const bool in_target = c.op == Op::Rollback || c.op == Op::TakeBack;
  const fs::path place = (in_target ? target : root) / item;
  make_before(c.shape, root / item);

  const Outcome out = run(c, root, target, other, place);
  ASSERT_FALSE(HasFatalFailure());
  // Only the take-back answers a failure of its own, and only the kept root fails the reset
  // and the clean-up.
  const bool fails = c.op == Op::TakeBack || (c.expect == Expect::RootStaysNamed &&
                                              (c.op == Op::Reset || c.op == Op::CleanUp));
  EXPECT_EQ(out.ok, !fails) << out.text;
  auto named = [&](const std::string& what) {
    EXPECT_NE(out.text.find(what), std::string::npos) << what << " in " << out.text;
  };
  switch (c.expect) {
    case Expect::Goes:
      EXPECT_FALSE(fs::exists(fs::symlink_status(place))) << place;
      if (c.op == Op::Move || c.op == Op::Settling) {
        EXPECT_EQ(read_file(target / item / deep_path() / "bottom.txt"), "bottom");
      }
      break;
    case Expect::StaysNamed:
      EXPECT_EQ(read_file(place / "mine.txt"), "mine");
      named(place.string());
      // What the operation made or copied there went.
      EXPECT_FALSE(fs::exists(place / "w")) << place;
      break;
    case Expect::SetAsideNamed: {
      const fs::path aside = place.string() + ".kept-after-move";
      EXPECT_EQ(read_file(aside / "mine.txt"), "mine");
      named((aside / "mine.txt").string());
      EXPECT_FALSE(fs::exists(aside / "w")) << aside;
      // The item's place is free for the data a move carries there.
      EXPECT_FALSE(fs::exists(fs::symlink_status(place))) << place;
      break;
    }
    case Expect::RootStaysNamed:
      EXPECT_EQ(read_file(place / "w/inner/data.txt"), "theirs");
      named("是用过的数据目录");
      break;
    case Expect::CopyGoes:
      EXPECT_FALSE(fs::exists(place)) << place;
      EXPECT_EQ(read_file(root / item / "w/inner/data.txt"), "theirs");
      break;
    case Expect::NotBack:
      if (c.op == Op::Move) {
        EXPECT_EQ(read_file(other / "workspaces/w/.env"), "KEY=mine");
        EXPECT_FALSE(fs::exists(target / "workspaces"));
        break;
      }
      {
        auto home = set_custom_root_dir(std::nullopt, true);
        ASSERT_TRUE(home) << home.error();
      }
      EXPECT_EQ(zelmorvin_root_dir(), root);
      for (const char* removed : c.op == Op::Reset
                                     ? std::vector<const char*>{"workspaces", "venv", "state.json"}
                                     : std::vector<const char*>{"venv", "runtime"}) {
        EXPECT_FALSE(fs::exists(root / removed)) << removed;
      }
      break;
  }
  EXPECT_FALSE(fs::exists(root / "root_move.json.entries"));
}

// Every operation meets every shape, but for a pending move in the operations that settle one.
TEST(DataRemovalsTable, HoldsARowForEachOperationAndShape) {
  constexpr int kOps = std::size(kOpNames), kShapes = std::size(kShapeNames);
  for (int op = 0; op < kOps; ++op) {
    for (int shape = 0; shape < kShapes; ++shape) {
      const bool settles = op == static_cast<int>(Op::Rollback) ||
                           op == static_cast<int>(Op::Settling) ||
                           op == static_cast<int>(Op::TakeBack);
      const bool rowless = settles && shape == static_cast<int>(Shape::PendingMove);
      const bool row = std::ranges::any_of(kCases, [&](const Case& c) {
        return static_cast<int>(c.op) == op && static_cast<int>(c.shape) == shape;
      });
      EXPECT_EQ(row, !rowless) << kOpNames[op] << " against " << kShapeNames[shape];
    }
  }
}

// A deep tree of long names goes in little memory: the remover holds each level's own name, not
// its path (which would grow with the square of the depth: 280 MB here).
class DeepRemovalTest : public test::TempEnvTest {};

TEST_F(DeepRemovalTest, ADeepTreeOfLongNamesGoesInLittleMemory) {
  constexpr int kLevels = 1500;
  const std::string name(250, 'n');
  {
    UniqueFd at(::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(::mkdirat(at.get(), "tree", 0700), 0);
    at = UniqueFd(::openat(at.get(), "tree", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int i = 0; i < kLevels; ++i) {
      ASSERT_EQ(::mkdirat(at.get(), name.c_str(), 0700), 0);
      at = UniqueFd(::openat(at.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      ASSERT_TRUE(at);
    }
  }
  auto base_fd = open_dir(base_, Links::Refuse);
  ASSERT_TRUE(base_fd) << base_fd.error();
  // The removal runs in a child whose address space may grow by 64 MB at most.
  size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  ASSERT_GT(pages, 0u);
  const rlim_t bound = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (64 << 20);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlimit limit{bound, bound};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
    ::_exit(remove_below(base_fd->get(), "tree").removed() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_FALSE(fs::exists(fs::symlink_status(base_ / "tree")));
}

INSTANTIATE_TEST_SUITE_P(EveryOperationAndShape, DataRemovalsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(kOpNames[static_cast<int>(info.param.op)]) + "_" +
                                  kShapeNames[static_cast<int>(info.param.shape)];
                         });

}  // namespace
}  // namespace zv::data
