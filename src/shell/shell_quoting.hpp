#pragma once
// Values in the lines of shell the program writes (wrappers, the profile block).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace zv::shell {

// Single-quoted for sh: every byte literal, embedded quotes closed, escaped and reopened.
std::string shell_quote(const std::string& text);

// The text of the single-quoted value `shell_quote` wrote at the start of `line`, and how many
// bytes of the line it takes; none when the line does not begin with one.
struct Unquoted {
  std::string text;
  size_t length = 0;
};
std::optional<Unquoted> shell_unquote_prefix(std::string_view line);

// A value for a line of shell we write, quoted. One that holds a control character is refused:
// a line break would end the line and start a command of the value's own, and other controls
// make the line read otherwise than it runs.
Result<std::string> shell_value(const std::string& text);

}  // namespace zv::shell
