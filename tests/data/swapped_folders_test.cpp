// A folder of a workspace swapped for a link to a folder of the user's, over and over while
// commands read, write and restore below it: whatever the check saw, the open follows no link,
// so nothing outside the workspace is read, written or made, temporary files included.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <functional>
#include <thread>

#include "core/subprocess.hpp"
#include "data/workspace_backup.hpp"
#include "data/workspace_files.hpp"
#include "support/temp_env.hpp"
#include "support/wait_until.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSecret = "TOP-SECRET-KEY-MATERIAL";

// Exchanges a folder and a link to another one, atomically, in a loop until it goes out of
// scope: each name is a folder or a link at any moment, never missing.
class SwapLoop {
 public:
  SwapLoop(const fs::path& a, const fs::path& b)
      : thread_([this, a, b] {
          while (!stop_) {
            if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) {
              ++swaps_;
            }
          }
        }) {
    // The commands start once the loop runs.
    test::wait_until([this] { return swaps_ > 0; });
  }
  ~SwapLoop() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> swaps_{0};
  std::thread thread_;
};

class SwappedFoldersTest : public test::TempEnvTest {
 protected:
  fs::path ws() const { return root_ / "workspaces/w1"; }
  fs::path outside() const { return base_ / "outside"; }

  void SetUp() override {
    TempEnvTest::SetUp();
    write_file(ws() / "sub/secret.txt", "inside");
    write_file(outside() / "secret.txt", kSecret);
    fs::create_directory_symlink(outside(), ws() / "sub-link");
  }

  // What the user's folder holds, by name and content.
  std::string outside_listing() const {
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(outside())) {
      all += e.path().lexically_relative(outside()).string() + "=" +
             (e.is_regular_file() ? read_file(e.path()) : "") + "\n";
    }
    return all;
  }
};

TEST_F(SwappedFoldersTest, NothingOutsideIsTouchedWhileAFolderIsSwappedForALink) {
  // An archive of many files below the swapped folder.
  constexpr int kEntries = 3000;
  const fs::path zip = base_ / "many.zip";
  auto made = run_capture({.argv = {"python3", "-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for n in range(int(sys.argv[2])):
        z.writestr("sub/deep/r%d.txt" % n, "restored")
)",
                                    zip.string(), std::to_string(kEntries)}});
  ASSERT_TRUE(made && made->status.success());
  fs::create_directories(ws() / "sub/deep");
  fs::create_directories(outside() / "deep");
  const std::string before = outside_listing();

  // Each command's attempts; each succeeds when it meets the real folder, or is refused.
  struct Case {
    std::string name;
    int rounds;
    std::function<bool(int)> run;
  };
  int secrets_read = 0;
  const Case cases[] = {
      {"read", 600,
       [&](int) {
         auto text = workspace_read_file("w1", "sub/secret.txt");
         if (text && *text == kSecret) ++secrets_read;
         return text.ok();
       }},
      {"write", 600,
       [&](int i) {
         return workspace_write_file("w1", "sub/deep/w" + std::to_string(i) + ".txt", "written")
             .ok();
       }},
      {"restore", 3,
       [&](int) {
         auto r = import_workspace_backup_native(ws(), zip);
         return r && (*r)["restored_count"] > 0;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    secrets_read = 0;
    int succeeded = 0;
    {
      SwapLoop swapping(ws() / "sub", ws() / "sub-link");
      for (int i = 0; i < c.rounds; ++i) succeeded += c.run(i) ? 1 : 0;
    }
    EXPECT_GT(succeeded, 0) << "the command never met the real folder";
    EXPECT_EQ(secrets_read, 0);
    EXPECT_EQ(outside_listing(), before);
  }
}

}  // namespace
}  // namespace zv::data
