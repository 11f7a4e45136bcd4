#pragma once
// Long inputs made of one unit repeated, for tests of linear scans over a megabyte and of
// where a long text is cut.

#include <string>
#include <string_view>

namespace zv::test {

inline std::string times(std::string_view unit, size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// Ordinary lines, `n` bytes in all, the last one ended.
inline std::string ordinary_lines(size_t n) {
  std::string text;
  for (int i = 0; text.size() < n; ++i) text += "ordinary line " + std::to_string(i) + "\n";
  text.resize(n);
  text.back() = '\n';
  return text;
}

// Ordinary words without a line break, `n` bytes in all, ending in a blank so that what follows
// starts a word.
inline std::string unbroken_text(size_t n) {
  std::string text;
  while (text.size() < n) text += "ordinary words ";
  text.resize(n);
  text.back() = ' ';
  return text;
}

}  // namespace zv::test
