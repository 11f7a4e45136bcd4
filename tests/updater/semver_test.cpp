/*
 * Tests version parsing and ordering: each adjacent pair in an ascending list must compare less
 * one way and greater the other, and malformed strings must fail to parse.
 */
#include "shell/semver.hpp"

#include <gtest/gtest.h>

namespace zv::test {
namespace {

using shell::compare_semver;
using shell::parse_semver;

TEST(SemVer, Precedence) {
  // Each version precedes the next one.
  const char* ordered[] = {"0.9.9",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                           "1.0.0",      "1.27.5",       "v1.27.6",       "1.28.0",
                           "1.100.0",    "2.0.0"};
  // Writing the bound as i + 1 keeps it from underflowing, and the 14 entries give 13 adjacent
  // pairs.
  for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto a = parse_semver(ordered[i]), b = parse_semver(ordered[i + 1]);
    // ASSERT ends the test when either parse fails, so the dereferences below never touch an empty
    // result.
    ASSERT_TRUE(a && b) << ordered[i] << " " << ordered[i + 1];
    EXPECT_LT(compare_semver(*a, *b), 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(compare_semver(*b, *a), 0) << ordered[i + 1] << " > " << ordered[i];
  }
  // Build metadata does not count; a leading "v" is accepted.
  EXPECT_EQ(compare_semver(*parse_semver("1.27.5+linux.7"), *parse_semver("v1.27.5")), 0);
}

TEST(SemVer, NotVersions) {
  // Cases cover missing or extra parts, leading zeros, empty identifiers and stray whitespace.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.x",
                           "1.2.3-a..b", "1.2.3+", " 1.2.3", "1.2.3 ", "vv1.2.3", "-1.2.3"})
    EXPECT_FALSE(parse_semver(text)) << text;
}

}  // namespace
}  // namespace zv::test
