// The status of the command-line wrappers reads the shell profiles in pieces: a profile of any
// size (sparse here) is looked through with little memory, and still answers rightly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "support/cli_block.hpp"
#include "support/shipped_server.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kGiB = uint64_t{1} << 30;

class CliProfileSizeTest : public test::ShippedServerTest {
 protected:
  void SetUp() override {
    ShippedServerTest::SetUp();
    write_file(root_ / "venv/bin/python", "#!/bin/sh\n");
    fs::permissions(root_ / "venv/bin/python", fs::perms::owner_all);
    auto r = run_capture({.argv = {ZV_INVOKE_PATH, "register_cli",
                                   Json{{"commands", {"zv"}}, {"addToPath", false}}.dump()}});
    ASSERT_TRUE(r && r->status.success());
  }

  // A sparse profile of `size` bytes with `text` at `offset`.
  void profile(uint64_t size, uint64_t offset, const std::string& text) {
    int fd = ::open((home_ / ".zshrc").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ASSERT_EQ(::pwrite(fd, text.data(), text.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(text.size()));
    ::close(fd);
  }

  Json status() {
    auto r = run_capture({.argv = {ZV_INVOKE_PATH, "get_cli_status", "{}"}});
    EXPECT_TRUE(r && r->status.success());
    auto parsed = parse_json(r ? r->out : "");
    return parsed ? *parsed : Json();
  }
};

// Only this root's block counts, however it is cut into pieces: the start marker alone, or
// another root's block, puts nothing of this root's on PATH.
TEST_F(CliProfileSizeTest, ProfilesAreReadInPieces) {
  const std::string block = "\n" + test::cli_block(root_);
  const std::string earlier = "\n# >>> zelmorvin cli >>>\nexport PATH='" +
                              (root_ / "bin").string() + ":'\"$PATH\"\n# <<< zelmorvin cli <<<\n";
  std::string crlf;
  for (char c : block) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string cut = block.substr(0, block.size() - 3);
  constexpr uint64_t kSize = uint64_t{8} << 20;
  struct Case {
    const char* shape;
    uint64_t offset;
    std::string text;
    bool in_path;
  };
  const Case cases[] = {
      {"at the end", kSize - block.size(), block, true},
      {"across two pieces", (uint64_t{64} << 10) - 40, block, true},
      {"written by an earlier version", kSize - earlier.size(), earlier, true},
      {"CRLF line ends", kSize - crlf.size(), crlf, true},
      // A shell reads a profile whatever bytes it holds, and so does the status.
      {"after invalid UTF-8", kSize - 200, "\xff" + block, true},
      {"cut short", kSize - cut.size(), cut, false},
      {"a character cut short after it", kSize - block.size() - 1, block + "\xe4", true},
      {"the start marker alone", kSize - 100, "\n# >>> zelmorvin cli >>>\n", false},
      {"another root's block", kSize - 500, "\n" + test::cli_block(base_ / "other"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    profile(kSize, c.offset, c.text);
    EXPECT_EQ(status()["inPath"], c.in_path);
  }
}

// A profile far larger than the memory the status takes.
TEST_F(CliProfileSizeTest, HugeProfileTakesLittleMemory) {
  const std::string block = "\n" + test::cli_block(root_);
  profile(kGiB, kGiB - block.size(), block);
  EXPECT_EQ(status()["inPath"], true);
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  EXPECT_LT(static_cast<uint64_t>(usage.ru_maxrss) * 1024, uint64_t{96} << 20);
}

}  // namespace
}  // namespace zv::shell
