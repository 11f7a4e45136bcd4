#include "data/secret_stream.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zv::data {
namespace {

std::string masked_in_pieces(std::string_view text, size_t cut) {
  SecretStreamMasker masker;
  std::string out = masker.feed(text.substr(0, cut));
  out += masker.feed(text.substr(cut));
  return out + masker.finish();
}

// Output read from a pipe arrives cut anywhere: a secret cut between two pieces is masked as
// its whole line is, and nothing is lost or doubled, wherever the cut falls.
TEST(SecretStreamTest, ASecretCutAnywhereIsMaskedWithItsLine) {
  const std::string text =
      "Looking in indexes: http://user:s3cr3t@127.0.0.1:9/simple/\n"
      "password=hunter2 and more\r\n"
      "Authorization: Bearer tok.en\r"
      "中文 ghp_abcdefghijklmnopqrstuvwxyz0123456789 to the end";
  const std::string expected =
      "Looking in indexes: http://user:***@127.0.0.1:9/simple/\n"
      "password=***\r\n"
      "Authorization: Bearer ***\r"
      "中文 ghp_*** to the end";
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    EXPECT_EQ(masked_in_pieces(text, cut), expected) << "cut at " << cut;
  }
  SecretStreamMasker bytewise;
  std::string out;
  for (char c : text) out += bytewise.feed(std::string_view(&c, 1));
  EXPECT_EQ(out + bytewise.finish(), expected);
}

// Lines leave as soon as they are whole; only an unended line waits, and not beyond its limit.
TEST(SecretStreamTest, WholeLinesLeaveAtOnce) {
  SecretStreamMasker masker;
  EXPECT_EQ(masker.feed("one\ntwo token=a"), "one\n");
  EXPECT_EQ(masker.feed("bc\nthree"), "two token=***\n");
  EXPECT_EQ(masker.finish(), "three");
  EXPECT_EQ(masker.finish(), "");

  const std::string long_line(kMaxPendingLineBytes + 1, 'a');
  EXPECT_EQ(masker.feed(long_line), long_line);
}

}  // namespace
}  // namespace zv::data
