/*
 * write_new_file creates a file only when nothing is at the path. It returns true when it wrote
 * and false when a file, or even a dangling symbolic link, is already there; in that case nothing
 * is written at either the path or the link's target. A failed write returns an error and removes
 * the partial file.
 */
#include "data/file_io.hpp"

#include <gtest/gtest.h>

#include "support/file_size_limit.hpp"
#include "support/temp_env.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

using FileIoTest = test::TempEnvTest;

TEST_F(FileIoTest, WriteNewFileNeverReplacesAndLeavesNoPartialFile) {
  fs::path file = base_ / "new.txt";
  auto made = write_new_file(file, "first");
  ASSERT_TRUE(made) << made.error();
  EXPECT_TRUE(*made);
  auto again = write_new_file(file, "second");
  ASSERT_TRUE(again) << again.error();
  EXPECT_FALSE(*again);
  EXPECT_EQ(read_file(file), "first");

  fs::create_symlink(base_ / "elsewhere.txt", base_ / "dangling");
  auto through_link = write_new_file(base_ / "dangling", "x");
  ASSERT_TRUE(through_link) << through_link.error();
  EXPECT_FALSE(*through_link);
  EXPECT_FALSE(fs::exists(base_ / "elsewhere.txt"));

  // A write cut short by the file-size limit fails and takes the partial file with it.
  auto cut = [&] {
    // The limit object lives only until the lambda returns. A 64 KiB write against 4096 bytes
    // therefore stops partway, and the assertions run with no limit in place.
    test::FileSizeLimit limit(4096);
    return write_new_file(base_ / "big.bin", std::string(64 * 1024, 'b'));
  }();
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), "File too large (os error 27)");
  EXPECT_FALSE(fs::exists(base_ / "big.bin"));
}

}  // namespace
}  // namespace zv::data
