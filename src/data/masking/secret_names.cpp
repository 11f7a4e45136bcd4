#include "data/masking/secret_names.hpp"

#include <array>

#include "core/utf8.hpp"

namespace zv::data {

namespace {

// The code point of the UTF-8 character at `at` and its length; length 0 where no valid
// character starts.
struct Char {
  char32_t cp = 0;
  size_t length = 0;
};

Char decode_at(std::string_view text, size_t at) {
  auto byte = [&](size_t k) -> unsigned {
    return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u;
  };
  unsigned lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  size_t length = lead >= 0xF5 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0) return {};
  char32_t cp = lead & (0x7Fu >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (byte(k) & 0x3F);
  }
  return {cp, length};
}

bool is_blank_code_point(char32_t cp) {
  return cp == ' ' || cp == '\t' || cp == '\v' || cp == '\f' || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200B) || cp == 0x202F || cp == 0x205F || cp == 0x2060 ||
         cp == 0x3000 || cp == 0xFEFF;
}

bool is_ascii_alnum(char32_t cp) {
  return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
}

// Full-width letters, digits, "_" and "-" as their ASCII selves.
char32_t fold_full_width(char32_t cp) {
  bool ascii_form = (cp >= 0xFF10 && cp <= 0xFF19) || (cp >= 0xFF21 && cp <= 0xFF3A) ||
                    (cp >= 0xFF41 && cp <= 0xFF5A) || cp == 0xFF3F || cp == 0xFF0D;
  return ascii_form ? cp - 0xFEE0 : cp;
}

// Letters and digits of any script; punctuation, symbols, spaces, surrogates and private use
// are not name characters.
bool is_name_code_point(char32_t cp) {
  if (cp < 0x80) return is_ascii_alnum(cp) || cp == '_' || cp == '-';
  if (cp < 0xC0 || cp == 0xD7 || cp == 0xF7 || cp == 0x1680 || cp == 0xFEFF) return false;
  struct Range {
    char32_t first, last;
  };
  static constexpr std::array<Range, 10> kNotNames = {{
      {0x2000, 0x2BFF},     // general punctuation up to the symbols and arrows
      {0x2E00, 0x2E7F},     // supplemental punctuation
      {0x3000, 0x303F},     // CJK symbols and punctuation
      {0xD800, 0xF8FF},     // surrogates and private use
      {0xFE10, 0xFE1F},     // vertical forms
      {0xFE30, 0xFE6F},     // compatibility and small forms
      {0xFF00, 0xFF65},     // full-width punctuation (its letters are folded before)
      {0xFFF0, 0xFFFF},     // specials
      {0x1F000, 0x1FAFF},   // emoji and other pictographs
      {0xF0000, 0x10FFFF},  // supplementary private use
  }};
  for (const Range& r : kNotNames) {
    if (cp >= r.first && cp <= r.last) return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number written with `digits` hex digits at `at`, or -1.
long hex_number(std::string_view text, size_t at, size_t digits) {
  if (text.size() - at < digits) return -1;
  long value = 0;
  for (size_t k = 0; k < digits; ++k) {
    int v = hex_value(text[at + k]);
    if (v < 0) return -1;
    value = value * 16 + v;
  }
  return value;
}

// One character of a name at `at`: its length as written and what it stands for; length 0
// where no name character is.
struct Unit {
  size_t length = 0;
  char32_t cp = 0;
};

// An escape at `at`: backslashes (one per level of quoting) then "u" and four hex digits or
// "x" and two; "%" and two hex digits, for an ASCII character.
Unit escape_at(std::string_view text, size_t at) {
  if (text[at] == '%') {
    long v = at + 1 < text.size() ? hex_number(text, at + 1, 2) : -1;
    return v >= 0 && v < 0x80 ? Unit{3, static_cast<char32_t>(v)} : Unit{};
  }
  size_t p = at;
  while (p < text.size() && text[p] == '\\') ++p;
  if (p == at || p + 1 >= text.size()) return {};
  long v = text[p] == 'u'   ? hex_number(text, p + 1, 4)
           : text[p] == 'x' ? hex_number(text, p + 1, 2)
                            : -1;
  if (v < 0) return {};
  return {p + 1 + (text[p] == 'u' ? 4 : 2) - at, static_cast<char32_t>(v)};
}

// Whether the byte at `at` is plain ASCII, neither an escape nor part of a wider character:
// the common case, answered without decoding.
bool is_plain_ascii(char c) {
  return static_cast<unsigned char>(c) < 0x80 && c != '\\' && c != '%';
}

Unit unit_at(std::string_view text, size_t at) {
  char c = text[at];
  if (is_plain_ascii(c)) {
    return is_ascii_alnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'
               ? Unit{1, char32_t(c)}
               : Unit{};
  }
  Unit unit;
  if (c == '\\' || c == '%') {
    unit = escape_at(text, at);
  } else {
    Char c = decode_at(text, at);
    unit = {c.length, c.cp};
  }
  if (unit.length == 0) return {};
  unit.cp = fold_full_width(unit.cp);
  return is_name_code_point(unit.cp) ? unit : Unit{};
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool contains_icase(std::string_view name, std::string_view word) {
  for (size_t at = 0; at + word.size() <= name.size(); ++at) {
    if (lower(name[at]) == word[0] && starts_with_icase(name, at, word)) return true;
  }
  return false;
}

// Whether a secret word starts at `at` ("tokens", as in max_tokens, is a count).
bool secret_word_at(std::string_view name, size_t at) {
  static constexpr std::array<std::string_view, 11> kWords = {
      "apikey",     "api_key",       "api-key",    "secret",    "password", "passwd",
      "passphrase", "authorization", "credential", "signature", "bearer"};
  // Only these letters begin a secret word: most positions are passed over at once.
  char first = lower(name[at]);
  if (first != 'a' && first != 's' && first != 'p' && first != 't' && first != 'c' &&
      first != 'b') {
    return false;
  }
  for (std::string_view word : kWords) {
    if (word[0] == first && starts_with_icase(name, at, word)) return true;
  }
  return first == 't' && starts_with_icase(name, at, "token") &&
         (at + 5 == name.size() || lower(name[at + 5]) != 's');
}

bool holds_secret_word(std::string_view name) {
  for (size_t at = 0; at < name.size(); ++at) {
    if (secret_word_at(name, at)) return true;
  }
  // Password, pass phrase, secret key (two spellings) and token.
  static constexpr std::array<std::string_view, 5> kChinese = {"密码", "口令", "密钥", "秘钥",
                                                               "令牌"};
  for (std::string_view word : kChinese) {
    if (name.find(word) != std::string_view::npos) return true;
  }
  return false;
}

// Whether `word` is the name's last word: the whole name, after "_" or "-", or capitalised
// ("accessKey", "OPENAIKEY", "XAuth"; not "monkey").
bool ends_with_word(std::string_view name, std::string_view word) {
  if (name.size() < word.size()) return false;
  size_t k = name.size() - word.size();
  if (!starts_with_icase(name, k, word)) return false;
  return k == 0 || name[k - 1] == '_' || name[k - 1] == '-' || (name[k] >= 'A' && name[k] <= 'Z');
}

}  // namespace

bool starts_with_icase(std::string_view text, size_t at, std::string_view lower_word) {
  if (text.size() - at < lower_word.size()) return false;
  for (size_t i = 0; i < lower_word.size(); ++i) {
    if (lower(text[at + i]) != lower_word[i]) return false;
  }
  return true;
}

size_t blank_length(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  if (is_plain_ascii(text[at])) {
    return is_blank_code_point(static_cast<unsigned char>(text[at])) ? 1 : 0;
  }
  if (text[at] == '\\' || text[at] == '%') {
    Unit escape = escape_at(text, at);
    return is_blank_code_point(escape.cp) ? escape.length : 0;
  }
  Char c = decode_at(text, at);
  return c.length > 0 && is_blank_code_point(c.cp) ? c.length : 0;
}

size_t skip_blanks(std::string_view text, size_t at, bool line_breaks) {
  while (at < text.size()) {
    if (line_breaks && (text[at] == '\n' || text[at] == '\r')) {
      ++at;
    } else if (size_t n = blank_length(text, at)) {
      at += n;
    } else {
      break;
    }
  }
  return at;
}

size_t separator_length(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  if (text[at] == ':' || text[at] == '=') return 1;
  Char c = decode_at(text, at);
  return c.cp == 0xFF1A || c.cp == 0xFF1D ? c.length : 0;
}

size_t scan_name(std::string_view text, size_t at, std::string& decoded) {
  decoded.clear();
  while (at < text.size()) {
    // Plain letters and digits are copied a run at a time.
    size_t run = at;
    while (run < text.size() && is_plain_ascii(text[run]) && unit_at(text, run).length) ++run;
    decoded.append(text.substr(at, run - at));
    at = run;
    if (at == text.size()) break;
    Unit unit = unit_at(text, at);
    if (unit.length == 0) break;
    append_utf8(decoded, unit.cp);
    at += unit.length;
  }
  return at;
}

size_t next_scan_start(std::string_view text, size_t at) {
  if (text[at] != '\\') return at + 1;
  while (at < text.size() && text[at] == '\\') ++at;
  return at;
}

NameKind classify_name(std::string_view name) {
  NameKind kind;
  kind.scheme = contains_icase(name, "authorization");
  kind.whole_line = kind.scheme || ends_with_word(name, "cookie");
  kind.secret = kind.whole_line || holds_secret_word(name);
  static constexpr std::array<std::string_view, 6> kLastWords = {"key",  "pwd",  "pw",
                                                                 "pass", "auth", "sig"};
  for (std::string_view word : kLastWords) {
    kind.secret = kind.secret || ends_with_word(name, word);
  }
  if (kind.secret || name.empty() || lower(name.back()) != 's') return kind;
  // Plurals name lists of secrets ("api_tokens", "ssh_keys"), or counts ("max_tokens").
  static constexpr std::array<std::string_view, 6> kPlurals = {"tokens", "keys", "pwds",
                                                               "auths",  "sigs", "cookies"};
  for (std::string_view word : kPlurals) {
    kind.count = kind.count || ends_with_word(name, word);
  }
  kind.secret = kind.count;
  return kind;
}

}  // namespace zv::data
