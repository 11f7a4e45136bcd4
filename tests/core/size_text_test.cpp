#include "core/size_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace zv {
namespace {

constexpr uint64_t kKiB = uint64_t{1} << 10;
constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

TEST(SizeTextTest, WritesEachSizeInAUnitThatShowsIt) {
  const std::pair<uint64_t, std::string> cases[] = {
      {0, "0 B"},
      {1, "1 B"},
      {100, "100 B"},
      {1023, "1023 B"},
      {kKiB, "1 KiB"},
      {1536, "1.5 KiB"},
      {4999, "4.88 KiB"},
      {10 * kKiB - 1, "10 KiB"},  // 9.999 KiB rounds to the next whole number
      {100 * kKiB - 52, "99.9 KiB"},
      {1000 * kKiB, "1000 KiB"},
      {kMiB - 1, "1 MiB"},  // never "1024 KiB"
      {kMiB + 1, "1 MiB"},
      {4 * kMiB, "4 MiB"},
      {64 * kMiB, "64 MiB"},
      {kGiB - kMiB, "1023 MiB"},
      {kGiB, "1 GiB"},
      {5 * kGiB / 2, "2.5 GiB"},
      {5120 * kGiB, "5120 GiB"},  // the largest unit takes any number
      {std::numeric_limits<uint64_t>::max(), "17179869184 GiB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(size_text(bytes), text) << bytes;
}

// Across the range, what is written is the size to within rounding, and never zero.
TEST(SizeTextTest, EveryNonZeroSizeReadsAsItself) {
  for (uint64_t bytes = 1; bytes < (uint64_t{1} << 39); bytes = bytes * 3 / 2 + 1) {
    for (uint64_t size : {bytes, bytes + 1, bytes - bytes / 1024}) {
      const std::string text = size_text(size);
      char* unit = nullptr;
      const double number = std::strtod(text.c_str(), &unit);
      const std::string name(unit);
      const double scale = name == " B" ? 1 : name == " KiB" ? kKiB : name == " MiB" ? kMiB : kGiB;
      ASSERT_GT(number, 0) << size << ": " << text;
      // Three significant digits: off by half a unit of the last one at most.
      EXPECT_LE(std::fabs(number * scale - static_cast<double>(size)),
                static_cast<double>(size) * 0.005 + 0.5)
          << size << ": " << text;
      EXPECT_LT(number, 1024) << size << ": " << text;
    }
  }
}

}  // namespace
}  // namespace zv
