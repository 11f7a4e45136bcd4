/*
 * Matches a configuration glob by recursion on the pattern's head: "**" tries every suffix of the
 * text, "*" every suffix before the next "/", and any other character consumes one character of
 * text.
 */
#include "platform/glob_match.hpp"

namespace zv::platform {

bool glob_match(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.starts_with("**")) {
    std::string_view rest = pattern.substr(2);
    for (size_t skip = 0; skip <= text.size(); ++skip)
      if (glob_match(rest, text.substr(skip))) return true;
    return false;
  }
  if (pattern[0] == '*') {
    std::string_view rest = pattern.substr(1);
    for (size_t skip = 0; skip <= text.size(); ++skip) {
      if (glob_match(rest, text.substr(skip))) return true;
      // Example: "*" against "b/c" tries "b/c" and "/c", then stops at the slash.
      if (skip < text.size() && text[skip] == '/') return false;
    }
    return false;
  }
  if (text.empty()) return false;
  if (pattern[0] == '?' ? text[0] == '/' : pattern[0] != text[0]) return false;
  return glob_match(pattern.substr(1), text.substr(1));
}

}  // namespace zv::platform
