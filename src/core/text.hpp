#pragma once
// Small text helpers shared by every subsystem.

#include <optional>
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
// Replaces every `from` (not empty) in `text` by `to`, left to right.
void replace_all(std::string& text, std::string_view from, std::string_view to);
// The number written with `digits` hex digits at byte `at` of `text`, or -1 where fewer stand.
long hex_number(std::string_view text, size_t at, size_t digits);

enum class Tab { Allowed, Refused };

// The one definition of a control character, for every check of outside text (`.env` values,
// URLs, paths, a child's arguments): a character that acts instead of showing itself. C0 (line
// breaks, ESC, NUL, ...), DEL, C1 (U+0080 to U+009F, NEL among them), the line and paragraph
// separators U+2028/2029, the byte order mark U+FEFF and the bidirectional controls (U+061C,
// U+200E/200F, U+202A to U+202E, U+2066 to U+2069), which make a text read otherwise than it is.
// A tab counts only with Tab::Refused.
bool is_control_character(char32_t c, Tab tab);

// The control character that starts at byte `at` of UTF-8 text: its code point and length in
// bytes. Bytes that are not valid UTF-8 are no control character.
struct ControlCharacter {
  char32_t code;
  size_t length;
};
std::optional<ControlCharacter> control_character_at(std::string_view text, size_t at, Tab tab);

bool holds_control_character(std::string_view text, Tab tab);

// `text` with every control character taken out, for outside text that is shown (a feed's
// version and notes).
std::string without_control_characters(std::string_view text, Tab tab);

// How much of a long text from outside (a path, a value the page sent) a message quotes.
inline constexpr size_t kQuotedBytes = 1024;
// `text` as a message quotes it: whole up to `max_bytes`, else its beginning (cut at a
// character's start) and "…(N bytes cut)".
std::string quoted_within(std::string_view text, size_t max_bytes = kQuotedBytes);
// The marker that says `cut` bytes were left out.
std::string cut_marker(size_t cut);

// Last `max_bytes` bytes of `text`, starting at a character boundary.
std::string tail_bytes_at_char_boundary(std::string_view text, size_t max_bytes);

}  // namespace zv
