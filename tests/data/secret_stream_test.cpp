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

// A private key block of any kind keeps its markers and its line breaks, and each of its body
// lines becomes "***", wherever the stream is cut; a block without its end is masked to the
// end of the stream, and a block written on one line is masked within it.
TEST(SecretStreamTest, PrivateKeyBodiesAreMaskedWhereverTheyAreCut) {
  struct Case {
    std::string text;
    std::string masked;
  };
  auto block = [](std::string label, std::string body, std::string masked_body,
                  std::string line_break = "\n") {
    std::string begin = "-----BEGIN " + label + "-----" + line_break;
    std::string end = "-----END " + label + "-----" + line_break;
    return Case{"before" + line_break + begin + body + end + "after" + line_break,
                "before" + line_break + begin + masked_body + end + "after" + line_break};
  };
  const Case cases[] = {
      block("RSA PRIVATE KEY", "MIIEowIBAAKCAQEA1\nq2Vb+/xy=\n", "***\n***\n"),
      block("EC PRIVATE KEY", "MHcCAQEEI\n", "***\n"),
      block("DSA PRIVATE KEY", "Proc-Type: 4,ENCRYPTED\n\nMIIBuw\n", "***\n\n***\n"),
      block("OPENSSH PRIVATE KEY", "b3BlbnNzaC1r\r\nAAAABG5vbm\r\n", "***\r\n***\r\n", "\r\n"),
      block("ENCRYPTED PRIVATE KEY", "MIIFHDBOBgkq\n", "***\n"),
      block("PRIVATE KEY", "MIIEvQIBADAN\n", "***\n"),
      block("PGP PRIVATE KEY BLOCK", "lQOYBF\n", "***\n"),
      // Not a private key: kept.
      block("CERTIFICATE", "MIIDdzCCAl\n", "MIIDdzCCAl\n"),
      {"-----BEGIN PRIVATE KEY-----\nMIIE\nMIIF", "-----BEGIN PRIVATE KEY-----\n***\n***"},
      {R"({"pem": "-----BEGIN RSA PRIVATE KEY-----\nMIIE\n-----END RSA PRIVATE KEY-----\n"})"
       "\n",
       R"({"pem": "-----BEGIN RSA PRIVATE KEY-----***-----END RSA PRIVATE KEY-----\n"})"
       "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    for (size_t cut = 0; cut <= c.text.size(); ++cut) {
      EXPECT_EQ(masked_in_pieces(c.text, cut), c.masked) << "cut at " << cut;
    }
  }
}

// Lines leave as soon as they are whole; only an unended line waits, and not beyond its limit:
// past it, all but a margin leaves.
TEST(SecretStreamTest, WholeLinesLeaveAtOnce) {
  SecretStreamMasker masker;
  EXPECT_EQ(masker.feed("one\ntwo token=a"), "one\n");
  EXPECT_EQ(masker.feed("bc\nthree"), "two token=***\n");
  EXPECT_EQ(masker.finish(), "three");
  EXPECT_EQ(masker.finish(), "");

  const std::string long_line(kMaxPendingLineBytes + 1, 'a');
  const std::string passed = masker.feed(long_line);
  EXPECT_EQ(passed, long_line.substr(0, long_line.size() - kCutMarginBytes));
  EXPECT_EQ(passed + masker.finish(), long_line);
}

}  // namespace
}  // namespace zv::data
