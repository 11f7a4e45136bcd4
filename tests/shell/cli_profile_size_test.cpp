// The status of the command-line wrappers reads the shell profiles in pieces: a profile of any
// size (sparse here) is looked through with little memory, and still answers rightly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "core/json.hpp"
#include "core/subprocess.hpp"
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

TEST_F(CliProfileSizeTest, ProfilesAreReadInPieces) {
  const std::string marker = "# >>> zelmorvin cli >>>";
  constexpr uint64_t kSize = uint64_t{8} << 20;
  // The marker at the end, cut across the boundary of two pieces, after invalid UTF-8, cut
  // short, and followed by a character cut short at the end of the file.
  const std::tuple<uint64_t, std::string, bool> cases[] = {
      {kSize - marker.size(), marker, true},
      {(uint64_t{64} << 10) - 5, marker, true},
      {kSize - 200, "\xff" + marker, false},
      {kSize - 100, "# >>> zelmorvin cli", false},
      {kSize - marker.size() - 1, marker + "\xe4", false},
  };
  for (const auto& [offset, text, in_path] : cases) {
    SCOPED_TRACE(offset);
    profile(kSize, offset, text);
    EXPECT_EQ(status()["inPath"], in_path);
  }
}

// A profile far larger than the memory the status takes.
TEST_F(CliProfileSizeTest, HugeProfileTakesLittleMemory) {
  const std::string marker = "# >>> zelmorvin cli >>>";
  profile(kGiB, kGiB - 100, marker);
  EXPECT_EQ(status()["inPath"], true);
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  EXPECT_LT(static_cast<uint64_t>(usage.ru_maxrss) * 1024, uint64_t{96} << 20);
}

}  // namespace
}  // namespace zv::shell
