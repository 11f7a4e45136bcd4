/*
 * Checks how minisign public keys and signature files are parsed and how data is verified against
 * them, using keys and signatures made by ReleaseServer in the test's temporary folder. A
 * signature file's lines are 0 the untrusted comment, 1 the signature, 2 the trusted comment and 3
 * the global signature. with_line edits one of these lines to make altered or malformed variants.
 */
#include "shell/minisign.hpp"

#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "support/release_server.hpp"
#include "support/temp_env.hpp"

namespace zv::test {
namespace {

using shell::parse_minisign_public_key;
using shell::parse_minisign_signature;
using shell::verify_minisign;

class MinisignTest : public TempEnvTest {};

// Replaces line `n` (0-based) of a signature file.
std::string with_line(const std::string& file, size_t n, const std::string& line) {
  // Each line is written back with one newline after it, so an edit keeps the file's shape. at()
  // throws if the file has fewer than n+1 lines.
  std::vector<std::string> lines;
  std::stringstream in(file);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  lines.at(n) = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST_F(MinisignTest, SignaturesOfTheMinisignTool) {
  ReleaseServer release(base_);
  const std::string data =
      "new program\n\x7f"
      "ELF\x01\x02";
  auto key = parse_minisign_public_key(release.pubkey());
  ASSERT_TRUE(key) << key.error();
  // Both kinds of signature the tool writes are covered, and prehashed must be the opposite of
  // legacy.
  for (bool legacy : {false, true}) {
    std::string file = release.signature_file(data, legacy);
    for (const std::string& form : {file, base64_encode(file)}) {
      auto sig = parse_minisign_signature(form);
      ASSERT_TRUE(sig) << sig.error();
      EXPECT_EQ(sig->prehashed, !legacy);
      EXPECT_EQ(sig->trusted_comment, "release of the test");
      EXPECT_TRUE(verify_minisign(*key, *sig, data)) << (legacy ? "legacy" : "prehashed");
      EXPECT_TRUE(shell::verify_minisign_trusted_comment(*key, *sig));
      auto tampered = verify_minisign(*key, *sig, data + " ");
      ASSERT_FALSE(tampered);
      EXPECT_EQ(tampered.error(), "the update's signature does not match its contents");
    }
    // The trusted comment is bound by the global signature.
    auto altered = parse_minisign_signature(with_line(file, 2, "trusted comment: release 9.9.9"));
    // Parsing still succeeds. Only verification notices the change, whether of the whole signature
    // or of the comment alone, and both give the same message.
    ASSERT_TRUE(altered);
    for (auto refused : {verify_minisign(*key, *altered, data),
                         shell::verify_minisign_trusted_comment(*key, *altered)}) {
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error(), "the update signature's trusted comment has been altered");
    }
  }
}

TEST_F(MinisignTest, AnotherKeyIsRefused) {
  ReleaseServer release(base_);
  std::string file = release.signature_file("data");
  auto sig = parse_minisign_signature(file);
  auto other = parse_minisign_public_key(release.other_pubkey());
  ASSERT_TRUE(sig && other);
  auto refused = verify_minisign(*other, *sig, "data");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("signed with another key"), std::string::npos);
  // Same key id, other key bytes: the signature itself fails.
  auto forged = *other;
  forged.key_id = sig->key_id;
  EXPECT_FALSE(verify_minisign(forged, *sig, "data"));
}

TEST_F(MinisignTest, KeyAndSignatureForms) {
  ReleaseServer release(base_);
  std::string file = release.pubkey_file();
  std::string key_line = file.substr(file.find('\n') + 1);
  key_line = key_line.substr(0, key_line.find('\n'));
  auto from_file = parse_minisign_public_key(file);
  auto from_line = parse_minisign_public_key(key_line);
  auto from_base64 = parse_minisign_public_key(release.pubkey());
  ASSERT_TRUE(from_file && from_line && from_base64);
  EXPECT_EQ(from_file->key, from_line->key);
  EXPECT_EQ(from_base64->key_id, from_line->key_id);

  for (const char* bad : {"", "untrusted comment: only a comment", "not base64 !!",
                          "RWQAAAA=", "untrusted comment: x\nRWT1gZcdpRdke"})
    EXPECT_FALSE(parse_minisign_public_key(bad)) << bad;
  std::string sig = release.signature_file("x");
  EXPECT_FALSE(parse_minisign_signature(""));
  EXPECT_FALSE(parse_minisign_signature(sig.substr(0, sig.rfind('\n', sig.size() - 2))));
  EXPECT_FALSE(parse_minisign_signature(with_line(sig, 1, "RUQAAAA=")));
  EXPECT_FALSE(parse_minisign_signature(with_line(sig, 2, "comment: no trusted prefix")));
  EXPECT_FALSE(parse_minisign_signature(with_line(sig, 3, "c2hvcnQ=")));
}

}  // namespace
}  // namespace zv::test
