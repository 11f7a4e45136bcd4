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

// What counts as a control character, for every check: C0, DEL, C1, the line and paragraph
// separators, the byte order mark and the bidirectional controls; a tab only when asked.
TEST(TextTest, ControlCharactersHaveOneDefinition) {
  const std::pair<const char*, const char*> controls[] = {
      {"\x01", "C0"},
      {"\n", "LF"},
      {"\r", "CR"},
      {"\x1b", "ESC"},
      {"\x7f", "DEL"},
      {"\xc2\x80", "C1"},
      {"\xc2\x85", "NEL"},
      {"\xc2\x9f", "APC"},
      {"\xe2\x80\xa8", "LS"},
      {"\xe2\x80\xa9", "PS"},
      {"\xef\xbb\xbf", "BOM"},
      {"\xd8\x9c", "ALM"},
      {"\xe2\x80\x8e", "LRM"},
      {"\xe2\x80\x8f", "RLM"},
      {"\xe2\x80\xaa", "LRE"},
      {"\xe2\x80\xab", "RLE"},
      {"\xe2\x80\xac", "PDF"},
      {"\xe2\x80\xad", "LRO"},
      {"\xe2\x80\xae", "RLO"},
      {"\xe2\x81\xa6", "LRI"},
      {"\xe2\x81\xa7", "RLI"},
      {"\xe2\x81\xa8", "FSI"},
      {"\xe2\x81\xa9", "PDI"},
  };
  for (const auto& [c, name] : controls) {
    std::string text = std::string("a") + c + "b";
    EXPECT_TRUE(holds_control_character(text, Tab::Allowed)) << name;
    auto found = control_character_at(text, 1, Tab::Allowed);
    ASSERT_TRUE(found) << name;
    EXPECT_EQ(found->length, std::string_view(c).size()) << name;
    EXPECT_EQ(without_control_characters(text, Tab::Allowed), "ab") << name;
  }
  const std::pair<const char*, const char*> shown[] = {
      {"plain", "ASCII"},
      {"\xc2\xa0", "NBSP"},
      {"\xe2\x80\xa7", "hyphenation point"},
      {"\xe2\x80\xaf", "narrow NBSP"},
      {"\xe2\x81\xa5", "U+2065, before the isolates"},
      {"\xe2\x81\xaa", "U+206A, after them"},
      {"\xe4\xb8\xad", "a CJK character"},
      {"\xf0\x9f\x98\x80", "an emoji"},
      {"\xc2", "a cut character"},
      {"\xe2\x80", "a cut separator"},
      {"\xff", "an invalid byte"},
      {"\xc0\x8a", "an overlong line feed"},
      {"\xe0\x80\x8a", "a longer overlong line feed"},
  };
  for (const auto& [s, name] : shown) {
    EXPECT_FALSE(holds_control_character(s, Tab::Refused)) << name;
    EXPECT_EQ(without_control_characters(s, Tab::Refused), s) << name;
  }
  EXPECT_FALSE(holds_control_character("a\tb", Tab::Allowed));
  EXPECT_TRUE(holds_control_character("a\tb", Tab::Refused));
  EXPECT_TRUE(holds_control_character(std::string("a\0b", 3), Tab::Allowed));
  EXPECT_EQ(without_control_characters("a\tb", Tab::Allowed), "a\tb");
  EXPECT_EQ(without_control_characters("a\tb\r\n", Tab::Refused), "ab");
  EXPECT_EQ(without_control_characters(std::string("a\0b", 3), Tab::Allowed), "ab");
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
