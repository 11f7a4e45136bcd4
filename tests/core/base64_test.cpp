#include "core/base64.hpp"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(Base64Test, StandardVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  for (const auto& [raw, encoded] : cases) EXPECT_EQ(base64_encode(raw), encoded) << raw;
}

}  // namespace
}  // namespace zv
