/*
 * Writes a byte count for messages. Below 1024 it is plain bytes. Otherwise it uses the largest
 * unit up to GiB with a whole part of at least 1, and rounds to two, one or no decimals so at most
 * three digits show, dropping trailing zeros.
 */
#include "core/size_text.hpp"

namespace zv {

std::string size_text(uint64_t bytes) {
  constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB"};
  constexpr unsigned kLargest = 3;
  if (bytes < 1024) return std::to_string(bytes) + " B";
  unsigned unit = 1;
  while (unit < kLargest && bytes >> (10 * (unit + 1)) != 0) ++unit;
  for (;; ++unit) {
    const unsigned shift = 10 * unit;
    const uint64_t whole = bytes >> shift;
    const uint64_t rest = bytes & ((uint64_t{1} << shift) - 1);
    // 5000 bytes gives unit 1, whole 4, rest 904 and two decimals; scaled is 400 + ((90400 + 512)
    // >> 10) = 488, written "4.88 KiB".
    const unsigned decimals = whole < 10 ? 2 : whole < 100 ? 1 : 0;
    const uint64_t scale = decimals == 2 ? 100 : decimals == 1 ? 10 : 1;
    // Rounded to the nearest last digit; `rest * scale` stays far below 2^64.
    const uint64_t scaled =
        whole * scale + ((rest * scale + (uint64_t{1} << (shift - 1))) >> shift);
    // 1023.6 KiB is written as the next unit's 1, not as 1024 KiB.
    if (unit < kLargest && scaled >= 1024 * scale) continue;
    std::string text = std::to_string(scaled / scale);
    if (uint64_t fraction = scaled % scale; fraction != 0) {
      std::string digits = std::to_string(fraction);
      digits.insert(0, decimals - digits.size(), '0');
      while (digits.back() == '0') digits.pop_back();
      text += "." + digits;
    }
    return text + " " + kUnits[unit];
  }
}

}  // namespace zv
