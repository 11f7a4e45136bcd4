#include "core/utf8.hpp"

#include <gtest/gtest.h>

#include "core/subprocess.hpp"
#include "core/text.hpp"
#include "support/wait_until.hpp"

namespace zv {
namespace {

TEST(Utf8Test, StreamDecoderKeepsSplitCharactersWhole) {
  const std::string text = "a中文€😀b";
  for (size_t cut1 = 0; cut1 <= text.size(); ++cut1) {
    for (size_t cut2 = cut1; cut2 <= text.size(); ++cut2) {
      Utf8StreamDecoder d;
      std::string out = d.feed(text.substr(0, cut1));
      out += d.feed(text.substr(cut1, cut2 - cut1));
      out += d.feed(text.substr(cut2));
      out += d.finish();
      ASSERT_EQ(out, text) << cut1 << "," << cut2;
    }
  }
}

TEST(Utf8Test, LossyReplacesInvalidBytes) {
  EXPECT_EQ(utf8_lossy("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(utf8_lossy("\xE4\xB8"), "\xEF\xBF\xBD");
  Utf8StreamDecoder d;
  EXPECT_EQ(d.feed("x\xE4\xB8"), "x");
  EXPECT_EQ(d.finish(), "\xEF\xBF\xBD");
}

TEST(TextTest, TrimAndTail) {
  EXPECT_EQ(trim_unicode("\u3000 a b\u00A0\n"), "a b");
  EXPECT_EQ(trim_unicode("  "), "");
  EXPECT_EQ(tail_bytes_at_char_boundary("ab中", 2), "");
  EXPECT_EQ(tail_bytes_at_char_boundary("ab中", 3), "中");
  EXPECT_EQ(tail_bytes_at_char_boundary("ab中", 10), "ab中");
}

TEST(SubprocessTest, CapturesBothStreamsAndStatus) {
  std::string big(100000, 'x');
  auto r = run_capture(
      {.argv = {"sh", "-c", "printf %s \"$BIG\"; printf err >&2; exit 3"}, .env = {{"BIG", big}}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, big);
  EXPECT_EQ(r->err, "err");
  EXPECT_EQ(r->status.describe(), "exit status: 3");
}

TEST(SubprocessTest, SignalsAndStartFailuresAreDescribed) {
  auto r = run_capture({.argv = {"sh", "-c", "kill -9 $$"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status.describe(), "signal: 9 (SIGKILL)");
  auto missing = run_capture({.argv = {"/no/such/program"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST(SubprocessTest, EnvironmentEditsAndWorkingFolder) {
  auto r = run_capture({.argv = {"sh", "-c", "echo \"${GONE-unset}:$SET:$(pwd)\""},
                        .env = {{"GONE", "x"}, {"SET", "v"}, {"GONE", std::nullopt}},
                        .cwd = "/tmp"});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, "unset:v:/tmp\n");
}

TEST(SubprocessTest, ExitedChildIsNotRunning) {
  auto child = spawn({.argv = {"true"}});
  ASSERT_TRUE(child);
  test::wait_until_exited(static_cast<uint32_t>(child->pid()));  // ended, not yet reaped
  EXPECT_FALSE(child->running());
}

}  // namespace
}  // namespace zv
