#pragma once
// Long inputs made of one unit repeated, for tests of linear scans over a megabyte.

#include <string>
#include <string_view>

namespace zv::test {

inline std::string times(std::string_view unit, size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (size_t i = 0; i < n; ++i) out += unit;
  return out;
}

}  // namespace zv::test
