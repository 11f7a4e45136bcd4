#include "bridge/file_base64.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/subprocess.hpp"
#include "support/invoke.hpp"
#include "support/peak_memory.hpp"
#include "support/temp_env.hpp"

namespace zv {
namespace {

namespace fs = std::filesystem;

class FileBase64Test : public test::TempEnvTest {
 protected:
  Result<Json> read(const fs::path& p) {
    return test::invoke("read_file_base64", {{"path", p.string()}});
  }
};

TEST_F(FileBase64Test, MediaTypeFollowsTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"photo.JPG", "image/jpeg"},
      {"a.jpeg", "image/jpeg"},
      {"a.png", "image/png"},
      {"a.gif", "image/gif"},
      {"a.webp", "image/webp"},
      {"a.bmp", "image/bmp"},
      {"a.svg", "image/svg+xml"},
      {"a.pdf", "application/pdf"},
      {"notes.md", "text/plain"},
      {"a.txt", "text/plain"},
      {"a.csv", "text/csv"},
      {"a.json", "application/json"},
      {"archive.zip", "application/octet-stream"},
      {".png", "application/octet-stream"},
      {"noext", "application/octet-stream"},
      {"dir.png/file", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) {
    EXPECT_EQ(bridge::mime_type_for(std::string("/x/") + name), type) << name;
  }
}

TEST_F(FileBase64Test, EncodesWholeFiles) {
  write_file(base_ / "empty.txt", "");
  auto empty = read(base_ / "empty.txt");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(*empty, "data:text/plain;base64,");

  // Binary content of every length remainder, checked against the system's encoder.
  for (size_t size : {1, 2, 3, 1000, 65537}) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 7 + 3) % 256);
    const fs::path p = base_ / ("photo" + std::to_string(size) + ".PNG");
    write_file(p, bytes);
    SpawnOptions o;
    o.argv = std::vector<std::string>{"base64", "-w0", p.string()};
    auto expected = run_capture(o);
    ASSERT_TRUE(expected && expected->status.success());
    auto r = read(p);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Json("data:image/png;base64," + expected->out)) << size;
  }
}

TEST_F(FileBase64Test, ReportsWhatCannotBeRead) {
  const std::string missing = (base_ / "missing.txt").string();
  auto r = read(missing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "File not found: " + missing);

  auto folder = read(base_);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Failed to read " + base_.string() + ": Is a directory (os error 21)");

  // A FIFO would block for ever: refused, not read.
  const fs::path fifo = base_ / "pipe.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto pipe = read(fifo);
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error(), "Failed to read " + fifo.string() + ": not a regular file (a FIFO)");
}

TEST_F(FileBase64Test, HoldsTheAnswerOnceForALargeFile) {
  constexpr uint64_t kMiB = 1 << 20;
  constexpr uint64_t kSize = 64 * kMiB;
  const fs::path big = base_ / "big.bin";
  write_file(big, "");
  fs::resize_file(big, kSize);
  const uint64_t answer = kSize / 3 * 4;
  uint64_t peak = test::peak_memory_of_invoke("read_file_base64", {{"path", big.string()}});
  ASSERT_GT(peak, 0u);
  // The answer once, plus the program itself; a copy of the file's bytes or of the answer
  // would pass this.
  EXPECT_LT(peak, answer + kSize / 2 + 32 * kMiB) << peak / kMiB << " MiB";
}

}  // namespace
}  // namespace zv
