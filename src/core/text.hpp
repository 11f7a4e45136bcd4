#pragma once
// Small text helpers shared by every subsystem.

#include <string>
#include <string_view>
#include <vector>

namespace zv {

// Trims Unicode White_Space characters at both ends (the text is UTF-8).
std::string_view trim_unicode(std::string_view s);

// Trims ASCII white space at both ends.
std::string_view trim_ascii(std::string_view s);

bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
std::string to_lower_ascii(std::string_view s);
std::string to_upper_ascii(std::string_view s);

enum class Tab { Allowed, Refused };

// Whether the UTF-8 text holds a control character: C0 (line breaks, ESC, NUL, ...), DEL or C1
// (U+0080 to U+009F). A tab counts only with Tab::Refused.
bool holds_control_character(std::string_view text, Tab tab);

// Last `max_bytes` bytes of `text`, starting at a character boundary.
std::string tail_bytes_at_char_boundary(std::string_view text, size_t max_bytes);

}  // namespace zv
