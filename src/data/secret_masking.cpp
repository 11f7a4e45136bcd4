#include "data/secret_masking.hpp"

#include <array>
#include <optional>

namespace zv::data {

namespace {

// Every pass is one left-to-right scan. Where a scan looks ahead (the closing quote of a name,
// the field after a separator), it looks at text it then passes over, so each byte is looked
// at a bounded number of times: any line (the page sends them uncapped) costs time in
// proportion to its length.

constexpr size_t npos = std::string_view::npos;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool is_line_break(char c) {
  return c == '\n' || c == '\r';
}

bool is_space(char c) {
  return is_blank(c) || is_line_break(c);
}

bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Characters of a field name: "api_key", "X-Auth-Token".
bool is_name_char(char c) {
  return is_alnum(c) || c == '_' || c == '-';
}

bool is_word_char(char c) {
  return is_alnum(c) || c == '_';
}

bool is_bearer_char(char c) {
  return is_alnum(c) || c == '.' || c == '_' || c == '~' || c == '+' || c == '/' || c == '=' ||
         c == '-';
}

bool is_backslash(char c) {
  return c == '\\';
}

// What may separate one field from the next on a line: blanks and the separators of query
// strings, cookie lists and JSON.
bool is_separator(char c) {
  return is_blank(c) || c == ',' || c == ';' || c == '&';
}

// Characters of a URL's userinfo, as far as a log line shows it.
bool is_userinfo_char(char c) {
  return !is_space(c) && c != '/' && c != '?' && c != '#' && c != '@' && c != '"' && c != '\'' &&
         c != '\\' && c != '<' && c != '>';
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_icase(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

size_t skip(std::string_view text, size_t at, bool (*pred)(char)) {
  while (at < text.size() && pred(text[at])) ++at;
  return at;
}

// Where a secret starts at a position: the text kept before "***" ends at `secret`, and the
// scan goes on at `end`.
struct Hit {
  size_t secret = 0;
  size_t end = 0;
};

// One scan that, wherever `find` reports a hit, keeps the text up to the secret and writes
// "***" for the secret.
template <typename Find>
std::string mask_hits(std::string_view in, Find find) {
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    if (std::optional<Hit> hit = find(in, i)) {
      out.append(in.substr(i, hit->secret - i)).append("***");
      i = hit->end;
      continue;
    }
    out += in[i++];
  }
  return out;
}

// "Bearer <token>" anywhere: the token becomes "***".
std::string mask_bearer_tokens(std::string_view in) {
  return mask_hits(in, [](std::string_view text, size_t at) -> std::optional<Hit> {
    if (!starts_with_icase(text, at, "bearer")) return std::nullopt;
    size_t token = skip(text, at + 6, is_space);
    // Only a blank after the word makes a token: "bearerbearer..." must not scan ahead.
    size_t end = token > at + 6 ? skip(text, token, is_bearer_char) : token;
    if (end == token) return std::nullopt;
    return Hit{token, end};
  });
}

// "scheme://user:password@host": the password becomes "***"; a userinfo without a password
// (a token given as the user name) is masked whole.
std::string mask_url_userinfo(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  size_t copied = 0;
  size_t from = 0;
  for (size_t sep = in.find("://"); sep != npos; sep = in.find("://", from)) {
    size_t start = sep + 3;
    size_t end = skip(in, start, is_userinfo_char);
    if (end < in.size() && in[end] == '@' && end > start) {
      size_t colon = in.substr(start, end - start).find(':');
      size_t secret = colon == npos ? start : start + colon + 1;
      if (end > secret) {
        out.append(in.substr(copied, secret - copied)).append("***");
        copied = end;
      }
    }
    from = end;
  }
  out.append(in.substr(copied));
  return out;
}

// A field name that holds one of the secret words ("tokens", as in max_tokens, is a count), or
// that ends in a key ("OPENAI_KEY", "x-key", "accessKey"; not "monkey").
bool is_secret_name(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kWords = {
      "apikey", "api_key",    "api-key",       "secret",    "password",
      "passwd", "passphrase", "authorization", "credential"};
  for (size_t at = 0; at < name.size(); ++at) {
    // Only these letters begin a secret word: most positions are passed over at once.
    char first = lower(name[at]);
    if (first != 'a' && first != 's' && first != 'p' && first != 't' && first != 'c') continue;
    for (std::string_view word : kWords) {
      if (starts_with_icase(name, at, word)) return true;
    }
    if (starts_with_icase(name, at, "token") &&
        (at + 5 == name.size() || lower(name[at + 5]) != 's')) {
      return true;
    }
  }
  if (name.size() < 3 || !starts_with_icase(name, name.size() - 3, "key")) return false;
  size_t k = name.size() - 3;
  if (k == 0) return true;
  char before = name[k - 1];
  return before == '_' || before == '-' ||
         (name[k] == 'K' && ((before >= 'a' && before <= 'z') || (before >= '0' && before <= '9')));
}

// Names whose value may start with a scheme that stays readable ("Basic ***").
bool is_authorization_name(std::string_view name) {
  for (size_t at = 0; at + 13 <= name.size(); ++at) {
    if (lower(name[at]) == 'a' && starts_with_icase(name, at, "authorization")) return true;
  }
  return false;
}

// A quote as written around a name or a value: the character and the backslashes before it
// (one inside escaped JSON, three inside JSON escaped twice).
struct Quote {
  char ch = 0;
  size_t backslashes = 0;
};

// Position after a quote at `at` (backslashes, then " or '), or npos.
size_t take_quote(std::string_view in, size_t at, Quote* quote = nullptr) {
  size_t q = skip(in, at, is_backslash);
  if (q == in.size() || (in[q] != '"' && in[q] != '\'')) return npos;
  if (quote) *quote = {in[q], q - at};
  return q + 1;
}

// Whether a field (`name=`, `name:`, `"name":`, `\"name\":`) starts at `at`.
bool field_starts_at(std::string_view in, size_t at) {
  if (size_t q = take_quote(in, at); q != npos) at = q;
  size_t name_end = skip(in, at, is_name_char);
  if (name_end == at) return false;
  at = name_end;
  if (size_t q = take_quote(in, at); q != npos) at = q;
  at = skip(in, at, is_blank);
  return at < in.size() && (in[at] == '=' || in[at] == ':');
}

// End of a quoted value: the quote character after as many backslashes as opened it, counted
// modulo the escaping of that level (so an escaped quote or backslash inside does not end it);
// an unclosed value ends with its line.
size_t quoted_value_end(std::string_view in, size_t at, Quote quote) {
  size_t run = 0;
  for (size_t p = at; p < in.size(); ++p) {
    char c = in[p];
    if (c == '\\') {
      ++run;
      continue;
    }
    if (c == quote.ch && run % (2 * quote.backslashes + 2) == quote.backslashes) {
      return p - quote.backslashes;
    }
    if (is_line_break(c)) return p;
    run = 0;
  }
  return in.size();
}

// End of an unquoted value: its line's end, or (unless `whole_line`) a run of separators that
// another field follows. Blanks inside belong to the value ("correct horse battery"); trailing
// separators do not.
size_t unquoted_value_end(std::string_view in, size_t at, bool whole_line) {
  size_t end = at;
  size_t p = at;
  while (p < in.size() && !is_line_break(in[p])) {
    if (is_separator(in[p])) {
      size_t next = skip(in, p, is_separator);
      if (next == in.size() || is_line_break(in[next])) break;
      if (!whole_line && field_starts_at(in, next)) break;
      p = next;
      continue;
    }
    end = ++p;
  }
  return end;
}

// Start of the credential in an authorization value: after a leading scheme word and its
// blanks ("Basic dXNl..." -> "dXNl..."), else the value's start.
size_t credential_start(std::string_view in, size_t start, size_t end) {
  size_t word = start;
  while (word < end && (is_alnum(in[word]) || in[word] == '-')) ++word;
  size_t credential = word;
  while (credential < end && is_blank(in[credential])) ++credential;
  bool scheme = word > start && credential > word && credential < end;
  return scheme ? credential : start;
}

// `name = value`, `"name": "value"`, `\"name\":\"value\"`, `name: two words`: the whole value
// becomes "***".
std::string mask_secret_fields(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    if (!is_name_char(in[i])) {
      out += in[i++];
      continue;
    }
    size_t name_end = skip(in, i, is_name_char);
    std::string_view name = in.substr(i, name_end - i);
    if (is_secret_name(name)) {
      size_t at = name_end;
      if (size_t q = take_quote(in, at); q != npos) at = q;
      at = skip(in, at, is_blank);
      if (at < in.size() && (in[at] == ':' || in[at] == '=')) {
        at = skip(in, at + 1, is_space);
        bool authorization = is_authorization_name(name);
        Quote quote;
        size_t value = take_quote(in, at, &quote);
        size_t value_end;
        if (value != npos) {
          value_end = quoted_value_end(in, value, quote);
        } else {
          value = at;
          value_end = unquoted_value_end(in, value, authorization);
        }
        if (value_end > value) {
          size_t secret = authorization ? credential_start(in, value, value_end) : value;
          out.append(in.substr(i, secret - i)).append("***");
          i = value_end;
          continue;
        }
      }
    }
    out.append(name);
    i = name_end;
  }
  return out;
}

// "sk-" and at least 16 key characters, starting a word: "sk-***".
std::string mask_api_keys(std::string_view in) {
  return mask_hits(in, [](std::string_view text, size_t at) -> std::optional<Hit> {
    if (text.substr(at, 3) != "sk-" || (at > 0 && is_word_char(text[at - 1]))) return std::nullopt;
    size_t end = skip(text, at + 3, is_name_char);
    if (end - (at + 3) < 16) return std::nullopt;
    return Hit{at + 3, end};
  });
}

}  // namespace

std::string redact_secrets(std::string_view line) {
  return mask_api_keys(mask_secret_fields(mask_url_userinfo(mask_bearer_tokens(line))));
}

}  // namespace zv::data
