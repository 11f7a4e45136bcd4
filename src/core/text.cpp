/*
 * Small UTF-8 and ASCII text helpers. They cover trimming, case and replacement, hex digits,
 * finding and removing control characters, and cutting long text at character starts for quoting.
 * Each function works on its own input; decode_at and is_white_space serve only trim_unicode.
 */
#include "core/text.hpp"

#include <algorithm>

#include "core/utf8.hpp"

namespace zv {
namespace {

// Decodes the character at i (valid UTF-8 assumed), returning its code point and length.
char32_t decode_at(std::string_view s, size_t i, size_t& len) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  // A lead byte whose sequence would run past the end decodes as itself with length 1, so callers
  // never read beyond the text and always advance.
  if (c < 0x80 || i + 1 >= s.size()) {
    len = 1;
    return c;
  }
  if (c < 0xE0) {
    len = 2;
    return ((c & 0x1F) << 6) | (b(i + 1) & 0x3F);
  }
  if (c < 0xF0 && i + 2 < s.size()) {
    len = 3;
    return ((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
  }
  if (i + 3 < s.size()) {
    len = 4;
    return ((c & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) |
           (b(i + 3) & 0x3F);
  }
  len = 1;
  return c;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

// The front is skipped character by character. At the back, each step moves over continuation
// bytes (10xxxxxx) to the last character's start, never below `start`. "\xC2\xA0ab " gives "ab".
std::string_view trim_unicode(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t len;
    if (!is_white_space(decode_at(s, start, len))) break;
    start += len;
  }
  size_t end = s.size();
  while (end > start) {
    size_t b = end - 1;
    while (b > start && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) --b;
    size_t len;
    if (!is_white_space(decode_at(s, b, len))) break;
    end = b;
  }
  return s.substr(start, end - start);
}

std::string_view trim_ascii(std::string_view s) {
  auto ws = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

bool starts_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}
bool ends_with(std::string_view s, std::string_view x) {
  return s.size() >= x.size() && s.substr(s.size() - x.size()) == x;
}

std::string to_lower_ascii(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return out;
}

std::string to_upper_ascii(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
  return out;
}

// The search resumes after the inserted `to`, so inserted text is never matched again: replacing
// "a" by "aa" in "aa" gives "aaaa" and stops.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// For "x1F" at 1 with 2 digits the result is 31. A byte that is not a hex digit gives -1. The `at`
// test comes first so the subtraction cannot wrap.
long hex_number(std::string_view text, size_t at, size_t digits) {
  if (at > text.size() || text.size() - at < digits) return -1;
  long value = 0;
  for (size_t k = 0; k < digits; ++k) {
    const char c = text[at + k];
    const int v = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (v < 0) return -1;
    value = value * 16 + v;
  }
  return value;
}

bool is_control_character(char32_t c, Tab tab) {
  if (c == '\t') return tab == Tab::Refused;
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f ||
         c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}

// Decodes only one- to three-byte forms. A four-byte lead, a continuation byte at `at`, and a
// truncated or overlong sequence all give none. U+202E is E2 80 AE: 0xE2 keeps 0x2, then each next
// byte adds its low six bits, giving 0x202E with length 3.
std::optional<ControlCharacter> control_character_at(std::string_view text, size_t at, Tab tab) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(at);
  // Every control character lies below U+10000: one, two or three bytes.
  size_t length = lead < 0x80 ? 1 : (lead & 0xe0) == 0xc0 ? 2 : (lead & 0xf0) == 0xe0 ? 3 : 0;
  if (length == 0 || at + length > text.size()) return std::nullopt;
  char32_t code = length == 1 ? lead : lead & (length == 2 ? 0x1f : 0x0f);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xc0) != 0x80) return std::nullopt;
    code = (code << 6) | (byte(at + k) & 0x3f);
  }
  // An overlong form names no character.
  if ((length == 2 && code < 0x80) || (length == 3 && code < 0x800)) return std::nullopt;
  if (!is_control_character(code, tab)) return std::nullopt;
  return ControlCharacter{code, length};
}

// Tests every byte offset; a continuation byte never starts a match, so only whole characters
// count.
bool holds_control_character(std::string_view text, Tab tab) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (control_character_at(text, i, tab)) return true;
  }
  return false;
}

std::string without_control_characters(std::string_view text, Tab tab) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (auto control = control_character_at(text, i, tab)) {
      i += control->length - 1;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string cut_marker(size_t cut) {
  return "…(" + std::to_string(cut) + " bytes cut)";
}

// The cut point comes from utf8_floor_boundary, the marker counts the bytes after it, and the
// marker is appended beyond `max_bytes`.
std::string quoted_within(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  const size_t kept = utf8_floor_boundary(text, max_bytes);
  return std::string(text.substr(0, kept)) + cut_marker(text.size() - kept);
}

// Moves the start forward over continuation bytes, so a character split by the cut is dropped
// whole. The result can be up to three bytes shorter than `max_bytes`.
std::string tail_bytes_at_char_boundary(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  size_t start = text.size() - max_bytes;
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  return std::string(text.substr(start));
}

}  // namespace zv
