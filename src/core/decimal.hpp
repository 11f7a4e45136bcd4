#pragma once
// Strict reading of unsigned decimal numbers as the application's files hold them: an optional
// leading "+", then digits only, at least one, no overflow.

#include <charconv>
#include <optional>
#include <string_view>
#include <type_traits>

namespace zv {

template <class T>
std::optional<T> parse_unsigned_decimal(std::string_view text) {
  static_assert(std::is_unsigned_v<T>);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  T value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace zv
