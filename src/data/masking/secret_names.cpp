#include "data/masking/secret_names.hpp"

#include <algorithm>
#include <array>

#include "core/text.hpp"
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

bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}

bool is_lower_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool ends_with_icase(std::string_view text, std::string_view lower_word) {
  return text.size() >= lower_word.size() &&
         starts_with_icase(text, text.size() - lower_word.size(), lower_word);
}

bool is_word_icase(std::string_view text, std::string_view lower_word) {
  return text.size() == lower_word.size() && starts_with_icase(text, 0, lower_word);
}

template <size_t N>
bool is_one_of(std::string_view word, const std::array<std::string_view, N>& words) {
  for (std::string_view w : words) {
    if (is_word_icase(word, w)) return true;
  }
  return false;
}

// The words of a name, split at "_", "-" and "." and where a capital starts a word ("accessKey",
// "APIKey"); a name written all in capitals or all in small letters is one word ("OPENAIKEY").
// At most the last few are kept, the last one first.
struct LastWords {
  static constexpr size_t kKept = 4;
  std::array<std::string_view, kKept> words;
  size_t count = 0;
};

LastWords last_words(std::string_view name) {
  LastWords out;
  size_t end = name.size();
  while (end > 0 && out.count < LastWords::kKept) {
    while (end > 0 && (name[end - 1] == '_' || name[end - 1] == '-' || name[end - 1] == '.')) --end;
    if (end == 0) break;
    size_t start = end - 1;
    while (start > 0) {
      const char c = name[start];
      const char before = name[start - 1];
      if (before == '_' || before == '-' || before == '.') break;
      // "accessKey": a capital after a small letter or digit; "APIKey": the last capital of a
      // run that a small letter follows.
      if (is_upper(c) &&
          (is_lower_or_digit(before) ||
           (is_upper(before) && start + 1 < end && is_lower_or_digit(name[start + 1]) &&
            !(name[start + 1] >= '0' && name[start + 1] <= '9')))) {
        break;
      }
      --start;
    }
    out.words[out.count++] = name.substr(start, end - start);
    end = start;
  }
  return out;
}

bool holds_ascii_letter(std::string_view word) {
  return std::any_of(word.begin(), word.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// A version ("v2") or a number ("1") after the word that says what a value is.
bool is_version(std::string_view word) {
  size_t k = !word.empty() && (word[0] == 'v' || word[0] == 'V') ? 1 : 0;
  return k < word.size() && std::all_of(word.begin() + static_cast<long>(k), word.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
}

// Words that may end a word that holds a secret, in any case ("DB_PASSWORD", "clientSecret",
// "accesstoken").
constexpr std::array<std::string_view, 12> kSecretWords = {
    "password", "passwd",     "passphrase",  "secret",        "secrets", "token",
    "apikey",   "credential", "credentials", "authorization", "bearer",  "signature"};
// Words that hold a secret as a word of their own only: the whole word, or the end of one
// written in capitals ("OPENAIKEY"), not the end of an ordinary word ("monkey", "compass").
constexpr std::array<std::string_view, 8> kShortSecretWords = {"key",  "pwd", "pw",     "pass",
                                                               "auth", "sig", "cookie", "webhook"};
// The names servers give their session cookies: nothing else goes by them ("session" alone, or
// "session_id", names a chat's session too).
constexpr std::array<std::string_view, 4> kSessionCookies = {"sessionid", "phpsessid", "jsessionid",
                                                             "aspsessionid"};
// Their plurals: lists of secrets ("api_tokens", "ssh_keys"), or counts ("max_tokens").
constexpr std::array<std::string_view, 6> kPlurals = {"tokens", "keys", "pwds",
                                                      "auths",  "sigs", "cookies"};
// Words after a secret's word that still name the secret ("password_confirm", "token_b64").
constexpr std::array<std::string_view, 16> kSameSecret = {
    "confirm", "confirmation", "again", "repeat",  "retype", "value",  "b64",  "base64",
    "hex",     "raw",          "plain", "encoded", "str",    "string", "text", "enc"};
// Keys that are no secret: of a record, a cache, a route, an order, a keyboard, of a stored thing
// (a file's or image's id in a chat service), of a setting; a public key.
constexpr auto kOrdinaryKeys = std::to_array<std::string_view>({
    "public",   "primary",   "foreign",  "unique",   "composite",   "partition", "sort",
    "range",    "hash",      "cache",    "routing",  "row",         "shard",     "lookup",
    "index",    "map",       "dict",     "object",   "message",     "event",     "group",
    "lock",     "state",     "cursor",   "page",     "idempotency", "dedup",     "translation",
    "i18n",     "hot",       "search",   "join",     "field",       "column",    "param",
    "header",   "shortcut",  "keyboard", "sequence", "record",      "dataset",   "data",
    "file",     "image",     "media",    "audio",    "video",       "redis",     "config",
    "setting",  "settings",  "metric",   "label",    "tag",         "attr",      "attribute",
    "property", "prop",      "item",     "entry",    "node",        "list",      "table",
    "job",      "task",      "queue",    "topic",    "model",       "prompt",    "tool",
    "doc",      "document",  "memory",   "resource", "template",    "schema",    "type",
    "kind",     "name",      "id",       "locale",   "lang",        "dimension", "feature",
    "context",  "request",   "response", "result",   "output",      "input",     "bucket",
    "blob",     "path",      "option",   "flag",     "meta",        "metadata",  "order",
    "version",  "counter",   "chunk",    "slot",     "sheet",       "cell",      "entity",
    "natural",  "surrogate", "compound", "json",     "menu",        "button",    "tab",
    "route",    "kv",        "dedupe",   "rate",     "limit",       "namespace",
});
// Of a key written as one word in small letters, the words before it that make it a secret's
// ("secretkey", "privatekey"; not "hotkey").
constexpr std::array<std::string_view, 10> kSecretKeyKinds = {
    "secret", "private", "access",  "api",        "app",
    "client", "master",  "signing", "encryption", "ssh"};

// How a short word or a plural ends the word `word`: the whole word, or the end of a word
// written in capitals. `qualifier` receives what stands before it (the word before, when it is
// the whole word).
bool ends_word(std::string_view word, std::string_view ending, std::string_view before,
               std::string_view& qualifier) {
  if (is_word_icase(word, ending)) {
    qualifier = before;
    return true;
  }
  if (!ends_with_icase(word, ending)) return false;
  const std::string_view head = word.substr(0, word.size() - ending.size());
  const bool capitals =
      std::none_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  // "secretkey", "privatekey": a key of a secret's kind, written as one word.
  const bool secret_key = is_word_icase(ending, "key") && is_one_of(head, kSecretKeyKinds);
  if (!capitals && !secret_key) return false;
  qualifier = head;
  return true;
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

// Whether a name is a predicate's ("has_api_key", "hasToken", "IS_SECRET"): it says whether
// there is a secret and holds none.
bool names_a_predicate(std::string_view name) {
  // An option's dashes ("--has-token") go before it.
  name.remove_prefix(std::min(name.size(), name.find_first_not_of('-')));
  for (std::string_view verb : {std::string_view("has"), std::string_view("is")}) {
    if (name.size() <= verb.size() || !starts_with_icase(name, 0, verb)) continue;
    const char next = name[verb.size()];
    const bool camel = next >= 'A' && next <= 'Z' && name[verb.size() - 1] >= 'a';
    if (next == '_' || next == '-' || next == '.' || camel) return true;
  }
  return false;
}

NameKind classify_name(std::string_view name) {
  NameKind kind;
  if (names_a_predicate(name)) return kind;
  // Password, pass phrase, secret key (two spellings) and token, anywhere in the name.
  static constexpr std::array<std::string_view, 5> kChinese = {"密码", "口令", "密钥", "秘钥",
                                                               "令牌"};
  for (std::string_view word : kChinese) {
    if (name.find(word) != std::string_view::npos) kind.secret = true;
  }
  // The shell's working folder, not a password.
  if (name == "PWD" || name == "OLDPWD") return kind;
  const LastWords words = last_words(name);
  size_t last = 0;
  // A number, a version or a word in another script after the name's last word says nothing
  // of its value ("DB_PASSWORD_2", "secret_ключ").
  while (last < words.count &&
         (!holds_ascii_letter(words.words[last]) || is_version(words.words[last]))) {
    ++last;
  }
  if (last + 1 < words.count && is_one_of(words.words[last], kSameSecret)) ++last;
  if (last == words.count) return kind;
  std::string_view word = words.words[last];
  // A number written on to the word ("password2").
  while (word.size() > 1 && word.back() >= '0' && word.back() <= '9') word.remove_suffix(1);
  const std::string_view before = last + 1 < words.count ? words.words[last + 1] : "";
  // A long word may be written in two ("PassWord"): the name up to the last word's end decides.
  const std::string_view ending =
      name.substr(0, static_cast<size_t>(word.data() - name.data()) + word.size());
  for (std::string_view secret : kSecretWords) {
    if (ends_with_icase(ending, secret)) kind.secret = true;
  }
  kind.scheme = ends_with_icase(ending, "authorization");
  std::string_view qualifier;
  for (std::string_view secret : kShortSecretWords) {
    if (!ends_word(word, secret, before, qualifier)) continue;
    if (secret == "key" && is_one_of(qualifier, kOrdinaryKeys)) continue;
    kind.secret = true;
    kind.whole_line = secret == "cookie";
  }
  // A session's token ("TELEGRAM_SESSION"; a session alone is no secret), a session cookie, a
  // webhook's address.
  if ((ends_word(word, "session", before, qualifier) && !qualifier.empty()) ||
      std::any_of(kSessionCookies.begin(), kSessionCookies.end(),
                  [&](std::string_view cookie) { return is_word_icase(word, cookie); }) ||
      ((is_word_icase(word, "url") || is_word_icase(word, "uri")) &&
       (ends_with_icase(before, "webhook") || is_word_icase(before, "hook")))) {
    kind.secret = true;
  }
  kind.whole_line = kind.whole_line || kind.scheme;
  if (kind.secret) return kind;
  for (std::string_view plural : kPlurals) {
    if (!ends_word(word, plural, before, qualifier)) continue;
    if (plural == "keys" && is_one_of(qualifier, kOrdinaryKeys)) continue;
    kind.count = true;
  }
  kind.secret = kind.count;
  return kind;
}

}  // namespace zv::data
