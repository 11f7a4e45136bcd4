#include "data/masking/secret_masking.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "core/utf8.hpp"
#include "data/masking/command_credentials.hpp"
#include "data/masking/escaped_lines.hpp"
#include "data/masking/open_end.hpp"
#include "data/masking/private_key_masking.hpp"
#include "data/masking/secret_names.hpp"
#include "data/masking/url_path_tokens.hpp"
#include "data/masking/value_lines.hpp"

namespace zv::data {

namespace {

// Every pass is one left-to-right scan. Where a scan looks ahead (the closing quote of a name,
// the field after a separator), it looks at text it then passes over, or at most a fixed
// number of bytes, so each byte is looked at a bounded number of times: any line (the page
// sends them uncapped) costs time in proportion to its length.

constexpr size_t npos = std::string_view::npos;

bool is_space(char c) {
  return is_blank(c) || is_line_break(c);
}

bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_word_char(char c) {
  return is_alnum(c) || c == '_';
}

bool is_name_char(char c) {
  return is_word_char(c) || c == '-';
}

// ASCII that is neither part of a name nor the start of an escape.
bool starts_no_name(char c) {
  return static_cast<unsigned char>(c) < 0x80 && !is_name_char(c) && c != '\\' && c != '%';
}

bool is_bearer_char(char c) {
  return is_name_char(c) || c == '.' || c == '~' || c == '+' || c == '/' || c == '=';
}

// What may separate one field from the next on a line: blanks and the separators of query
// strings, cookie lists and JSON.
bool is_separator(char c) {
  return (is_space(c) && !is_line_break(c)) || c == ',' || c == ';' || c == '&';
}

// Characters of a URL's authority (userinfo, "@", host and port), as far as a log line shows it.
bool is_authority_char(char c) {
  return !is_space(c) && c != '/' && c != '?' && c != '#' && c != '"' && c != '\'' && c != '\\' &&
         c != '<' && c != '>';
}

size_t skip(std::string_view text, size_t at, bool (*pred)(char)) {
  while (at < text.size() && pred(text[at])) ++at;
  return at;
}

// Position after what separates a scheme from its credential: blanks (and line breaks, with
// `line_breaks`), then at most one ":" or "=" and more blanks ("Bearer abc", "Bearer: abc",
// "Bearer=abc").
size_t skip_scheme_separator(std::string_view text, size_t at, bool line_breaks) {
  at = skip_blanks(text, at, line_breaks);
  if (size_t n = separator_length(text, at)) at = skip_blanks(text, at + n, line_breaks);
  return at;
}

// The part of a text to mask: [start, end).
struct Span {
  size_t start = 0;
  size_t end = 0;
};

// Where a secret starts at a position: the text kept before "***" ends at `secret`, and the
// scan goes on at `end`.
struct Hit {
  size_t secret = 0;
  size_t end = 0;
};

// One scan that, wherever `find` reports a hit, keeps the text up to the secret and writes
// "***" for the secret. `open` (a text that goes on) learns of each hit.
template <typename Find>
std::string mask_hits(std::string_view in, Find find, OpenEnd* open = nullptr) {
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    if (std::optional<Hit> hit = find(in, i)) {
      if (open) open->found(i, hit->end);
      out.append(in.substr(i, hit->secret - i)).append("***");
      i = hit->end;
      continue;
    }
    out += in[i++];
  }
  return out;
}

// Whether a scheme's word at `at` stands as the value of a field that names a kind of token
// ("token_type=bearer", "\"tokenType\": \"Bearer\"", "auth_scheme: bearer"), not a credential's
// scheme. Looks back a bounded number of bytes.
bool stands_as_a_kind(std::string_view text, size_t at) {
  constexpr size_t kLookedBack = 256;
  size_t p = at;
  auto back_over_quotes = [&] {
    while (p > 0 && at - p < kLookedBack &&
           (is_blank(text[p - 1]) || text[p - 1] == '"' || text[p - 1] == '\'' ||
            text[p - 1] == '\\')) {
      --p;
    }
  };
  back_over_quotes();
  if (p == 0 || (text[p - 1] != '=' && text[p - 1] != ':')) return false;
  --p;
  back_over_quotes();
  const size_t name_end = p;
  while (p > 0 && at - p < kLookedBack && is_alnum(text[p - 1])) --p;
  for (std::string_view kind : {"type", "scheme", "method", "kind"}) {
    if (name_end - p >= kind.size() && starts_with_icase(text, name_end - kind.size(), kind)) {
      return true;
    }
  }
  return false;
}

bool is_base64_char(char c) {
  return is_alnum(c) || c == '+' || c == '/' || c == '=' || c == '-' || c == '_';
}

// Whether `run` is base64 (either alphabet, padded or not) of a text that holds a ":" (a user
// and a password) and nothing that is not text.
bool holds_user_and_password(std::string_view run) {
  while (!run.empty() && run.back() == '=') run.remove_suffix(1);
  if (run.size() % 4 == 1 || run.find('=') != npos) return false;
  bool colon = false;
  uint32_t bits = 0;
  int count = 0;
  for (char c : run) {
    const uint32_t v = c >= 'A' && c <= 'Z'   ? static_cast<uint32_t>(c - 'A')
                       : c >= 'a' && c <= 'z' ? static_cast<uint32_t>(c - 'a' + 26)
                       : c >= '0' && c <= '9' ? static_cast<uint32_t>(c - '0' + 52)
                       : c == '+' || c == '-' ? 62u
                                              : 63u;
    bits = (bits << 6) | v;
    count += 6;
    if (count >= 8) {
      count -= 8;
      const auto byte = static_cast<unsigned char>((bits >> count) & 0xFF);
      if (byte < 0x20 || byte == 0x7F) return false;
      colon = colon || byte == ':';
    }
  }
  return colon;
}

// "Bearer <token>" anywhere, whatever separates the two, and "Basic <credential>" where the
// credential is a user and a password in base64: the token or credential becomes "***".
std::string mask_bearer_tokens(std::string_view in, OpenEnd* open) {
  auto find = [open](std::string_view text, size_t at) -> std::optional<Hit> {
    if (starts_with_icase(text, at, "basic") && (at == 0 || !is_word_char(text[at - 1]))) {
      const size_t credential = skip_scheme_separator(text, at + 5, false);
      if (credential == at + 5) return std::nullopt;
      const size_t end = skip(text, credential, is_base64_char);
      if (end > credential && holds_user_and_password(text.substr(credential, end - credential))) {
        return Hit{credential, end};
      }
      return std::nullopt;
    }
    if (!starts_with_icase(text, at, "bearer")) return std::nullopt;
    size_t token = skip_scheme_separator(text, at + 6, true);
    if (token == text.size()) {
      if (open) open->ran_out(at, "Bearer\n");
      return std::nullopt;
    }
    // Only a separator after the word makes a token: "bearerbearer..." must not scan ahead.
    size_t end = token > at + 6 ? skip(text, token, is_bearer_char) : token;
    if (end == token) return std::nullopt;
    // Where the word names a kind of token, a field after it ("token_type=bearer scope=read")
    // is no token: a token there holds "=" only as its padding, at its end. Elsewhere a token
    // may hold "=" anywhere ("Bearer a1=b2").
    const std::string_view run = text.substr(token, end - token);
    const size_t equals = run.find('=');
    if (equals != npos && run.find_first_not_of('=', equals) != npos &&
        stands_as_a_kind(text, at)) {
      return std::nullopt;
    }
    // Nor is a field's name on the line below ("token_type: bearer", then "expires_in: 3600").
    if (text.substr(at, token - at).find_first_of("\r\n") != npos && end < text.size() &&
        separator_length(text, end) > 0) {
      return std::nullopt;
    }
    return Hit{token, end};
  };
  return mask_hits(in, find, open);
}

// "scheme://user:password@host": the password becomes "***"; a userinfo without a password
// (a token given as the user name) is masked whole. The userinfo runs to the authority's last
// "@", so a password that holds an "@" is masked whole too.
std::string mask_url_userinfo(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  size_t copied = 0;
  size_t from = 0;
  for (size_t sep = in.find("://"); sep != npos; sep = in.find("://", from)) {
    size_t start = sep + 3;
    size_t end = start;
    size_t last_at = npos;
    for (; end < in.size() && is_authority_char(in[end]); ++end) {
      if (in[end] == '@') last_at = end;
    }
    if (last_at != npos && last_at > start) {
      size_t colon = in.substr(start, last_at - start).find(':');
      size_t secret = colon == npos ? start : start + colon + 1;
      if (last_at > secret) {
        out.append(in.substr(copied, secret - copied)).append("***");
        copied = last_at;
      }
    }
    // The next "://" may begin with the authority's last ":" ("u:p@h,https://...").
    from = end > start && in[end - 1] == ':' ? end - 1 : end;
  }
  out.append(in.substr(copied));
  return out;
}

// Where the value of a field starts when its name ends at `at` (blanks, a closing quote,
// blanks, ":" or "=", blanks and line breaks), or npos when no separator follows the name.
size_t field_value_start(std::string_view in, size_t at) {
  at = skip_blanks(in, at, false);
  if (size_t q = take_quote(in, at); q != npos) at = skip_blanks(in, q, false);
  size_t separator = separator_length(in, at);
  return separator == 0 ? npos : skip_blanks(in, at + separator, true);
}

// Whether a field (`name=`, `name:`, `"name":`, `\"name\":`) starts at `at`.
bool field_starts_at(std::string_view in, size_t at, std::string& scratch) {
  if (size_t q = take_quote(in, at); q != npos) at = q;
  size_t name_end = scan_name(in, at, scratch);
  return name_end > at && field_value_start(in, name_end) != npos;
}

// Whether [start, end) is `word`, in any case.
bool is_word_icase(std::string_view in, size_t start, size_t end, std::string_view lower_word) {
  return end - start == lower_word.size() && starts_with_icase(in, start, lower_word);
}

bool is_block_indicator_flag(char c) {
  return c == '-' || c == '+' || (c >= '1' && c <= '9');
}

// Whether `text` is what follows "|" or ">" in a YAML block scalar's indicator ("-", "2+").
bool ends_block_indicator(std::string_view text) {
  return !text.empty() && text.size() <= 2 &&
         std::all_of(text.begin(), text.end(), is_block_indicator_flag);
}

// What an unquoted value that is only a sign says of the value below it.
enum class Sign {
  None,
  NextLine,  // the value stands on the next line that holds more than blanks
  Block,     // a YAML block scalar: the lines below as far as they are indented
};

// The sign that starts at `at`, with nothing but blanks after it on its line: an authorization
// scheme ("Authorization: Basic", the credential below), a YAML block scalar's indicator
// ("api_key: |", "token: >-", "secret: !vault |", a comment after it too), a YAML tag alone
// ("!!binary"), a comment ("password: # set below") or a shell's line continuation ("KEY=\").
// Looks at a bounded number of bytes. A block's indentation indicator ("|2-") goes to
// `block_indent`.
Sign sign_at(std::string_view in, size_t at, NameKind kind, size_t* block_indent = nullptr) {
  constexpr size_t kLongestTag = 64;
  constexpr size_t kLongestSign = 20;
  static constexpr std::array<std::string_view, 20> kSchemes = {
      "basic", "bearer",       "digest", "token",     "negotiate",        "ntlm",         "apikey",
      "key",   "jwt",          "oauth",  "hoba",      "mutual",           "dpop",         "gnap",
      "vapid", "privatetoken", "hawk",   "concealed", "aws4-hmac-sha256", "scram-sha-256"};
  size_t p = at;
  bool tagged = false;
  // A node's properties, a tag and an anchor in either order ("!vault", "&creds").
  for (int property = 0; property < 2 && p < in.size() && (in[p] == '!' || in[p] == '&');
       ++property) {
    size_t q = p;
    while (q < in.size() && !is_space(in[q]) && q - p <= kLongestTag) ++q;
    if (q - p > kLongestTag) return Sign::None;
    tagged = true;
    p = skip_blanks(in, q, false);
  }
  size_t w = p;
  while (w < in.size() && !is_space(in[w]) && w - p <= kLongestSign) ++w;
  if (w - p > kLongestSign) return Sign::None;
  const size_t after = skip_blanks(in, w, false);
  const bool line_ends = after == in.size() || is_line_break(in[after]);
  if (w == p) return tagged && line_ends ? Sign::NextLine : Sign::None;
  // A comment starts with "#" and a blank.
  if (in[p] == '#' && w - p == 1) return Sign::NextLine;
  if ((in[p] == '|' || in[p] == '>') &&
      (w - p == 1 || ends_block_indicator(in.substr(p + 1, w - p - 1))) &&
      (line_ends || in[after] == '#')) {
    if (block_indent) {
      for (size_t k = p + 1; k < w; ++k) {
        if (in[k] >= '1' && in[k] <= '9') *block_indent = static_cast<size_t>(in[k] - '0');
      }
    }
    return Sign::Block;
  }
  if (!line_ends || tagged) return Sign::None;
  if (w - p == 1 && in[p] == '\\') return Sign::NextLine;
  const bool scheme =
      kind.scheme && std::any_of(kSchemes.begin(), kSchemes.end(), [&](std::string_view word) {
        return is_word_icase(in, p, w, word);
      });
  return scheme ? Sign::NextLine : Sign::None;
}

// Whether a quote opens at `at` that its line leaves open (looked for a few kilobytes far).
bool quote_left_open_at(std::string_view in, size_t at) {
  constexpr size_t kLookedAt = 4096;
  Quote quote;
  const size_t opened = take_value_quote(in, at, &quote);
  if (opened == npos || quote.backslashes > 0) return false;
  const std::string_view near = in.substr(0, std::min(in.size(), opened + kLookedAt));
  const size_t end = quoted_value_end(near, opened, quote);
  return end < near.size() ? is_line_break(near[end]) : near.size() == in.size();
}

// Whether a field whose secret value stands on a later line starts at `at`: nothing but blanks
// follow its separator on its line, or a sign that announces the value below ("password=",
// "Authorization: Basic"), or a quote that its line leaves open (see value_at).
bool secret_field_waits_at(std::string_view in, size_t at, std::string& scratch) {
  const size_t q = take_quote(in, at);
  if (q != npos) at = q;
  size_t name_end = scan_name(in, at, scratch);
  const NameKind kind = classify_name(scratch);
  if (name_end == at || !kind.secret) return false;
  size_t value = field_value_start(in, name_end);
  if (value == npos) return false;
  if (value == in.size() || in.substr(name_end, value - name_end).find_first_of("\r\n") != npos) {
    return true;
  }
  return sign_at(in, value, kind) != Sign::None || (q == npos && quote_left_open_at(in, value));
}

// End of an unquoted value: its line's end, or (unless `whole_line`) a run of separators that
// another field follows. Blanks inside belong to the value ("correct horse battery"); trailing
// separators do not. A whole-line value ends before a field at its line's end whose secret value
// is still to come ("Cookie: a=b; password=", the password below), so that field is masked as
// its own.
size_t unquoted_value_end(std::string_view in, size_t at, bool whole_line, std::string& scratch) {
  if (secret_field_waits_at(in, at, scratch)) return at;
  size_t end = at;
  size_t p = at;
  size_t before_last_field = npos;
  size_t last_field = npos;
  while (p < in.size() && !is_line_break(in[p])) {
    if (is_separator(in[p])) {
      size_t next = skip(in, p, is_separator);
      if (next == in.size() || is_line_break(in[next])) break;
      if (field_starts_at(in, next, scratch)) {
        if (!whole_line) break;
        before_last_field = end;
        last_field = next;
      }
      p = next;
      continue;
    }
    end = ++p;
  }
  if (last_field != npos && secret_field_waits_at(in, last_field, scratch))
    return before_last_field;
  return end;
}

// Start of the credential in an authorization value: after a leading scheme word and what
// separates it ("Basic dXNl..." -> "dXNl...", "Bearer: abc" -> "abc"), else the value's start.
size_t credential_start(std::string_view in, size_t start, size_t end) {
  size_t word = start;
  while (word < end && (is_alnum(in[word]) || in[word] == '-')) ++word;
  size_t credential = std::min(skip_scheme_separator(in, word, false), end);
  bool scheme = word > start && credential > word && credential < end;
  return scheme ? credential : start;
}

// The end of a shell word from `at`: at a blank, a line break or an operator, past quoted parts
// (a quote its line leaves open runs to the line's end).
size_t shell_word_end(std::string_view in, size_t at) {
  while (at < in.size() && !is_space(in[at]) && std::string_view(";&|<>()").find(in[at]) == npos) {
    if (in[at] == '\'' || in[at] == '"') {
      const size_t close = quoted_value_end(in, at + 1, Quote{in[at]});
      at = close < in.size() && !is_line_break(in[close]) ? close + 1 : close;
    } else {
      ++at;
    }
  }
  return at;
}

// The value that starts at `at`: quoted up to its closing quote, else as `unquoted_value_end`
// finds it. A value that goes on below its line says how in `continuation`. `name_quoted`: its
// name is in quotes too (JSON, a dictionary), `name_indent`: the indent of the name's line.
Span value_at(std::string_view in, size_t at, NameKind kind, std::string& scratch,
              Continuation& continuation, bool name_quoted, size_t name_indent) {
  Quote quote;
  if (size_t q = take_value_quote(in, at, &quote); q != npos) {
    const Span value{q, quoted_value_end(in, q, quote)};
    if (!closed_at(in, value.end, quote)) {
      // Neither JSON (escaped or not) nor a dictionary's text holds a line break in a string
      // other than a triple-quoted one: an open quote there ends with its line (a line cut
      // short).
      if (quote.backslashes == 0 && (!name_quoted || quote.width == 3)) {
        // A JSON text in quotes ("APP_SECRETS='{"): the fields on its lines are the value's.
        const size_t first = skip_blanks(in, q, false);
        continuation = {
            .kind = Continuation::Kind::Quoted,
            .indent = name_indent,
            .quote = quote,
            .holds_fields = first < in.size() && (in[first] == '{' || in[first] == '[')};
      }
      return value;
    }
    // A shell word goes on past its closing quote ("'abc'def", "''abc", "'a'\"b\""): the value
    // is all of it.
    const size_t after = value.end + quote.backslashes + quote.width;
    if (quote.backslashes == 0 && after < in.size() &&
        (is_word_char(in[after]) || in[after] == '\'' || in[after] == '"')) {
      return Span{q, shell_word_end(in, after)};
    }
    return value;
  }
  const Span value{at, unquoted_value_end(in, at, kind.whole_line, scratch)};
  if (ends_in_continuation(in, value.start, value.end)) {
    continuation = {.kind = Continuation::Kind::Shell};
  }
  return value;
}

// A field's value as the field pass found it.
struct FieldValue {
  Span span;  // on its first line; may be empty where its lines below hold it
  Continuation continuation;
};

// The end of a value that holds its whole line (a block's or a list item's): its line's end
// before trailing blanks, or a field at the end of it whose own value is still to come.
size_t whole_line_value_end(std::string_view in, size_t at, std::string& scratch) {
  const size_t trimmed = trimmed_end(in, at, line_end_at(in, at));
  const size_t end = unquoted_value_end(in, at, true, scratch);
  const size_t next = skip(in, end, is_separator);
  return next < trimmed && secret_field_waits_at(in, next, scratch) ? end : trimmed;
}

// The text a field that waits for its value at a text's last line break is reopened with (see
// OpenEnd::ran_out): a name of its kind, and the sign and first line of a value that goes on.
std::string field_head(NameKind kind, Sign sign, const Continuation& c) {
  // Past a sign the value below is taken as it stands, whatever the name's kind.
  const std::string name = sign == Sign::NextLine ? "password"
                           : kind.scheme          ? "authorization"
                           : kind.whole_line      ? "cookie"
                                                  : "password";
  switch (c.kind) {
    case Continuation::Kind::Block:
      return name + ": |\n" + std::string(c.indent, ' ') + "x\n";
    case Continuation::Kind::List:
      return name + ":\n" + std::string(c.indent, ' ') + "- x\n";
    case Continuation::Kind::Shell:
      return name + "=x\\\n";
    case Continuation::Kind::Quoted: {
      // The lines it took count towards its bound; below an indented name they are indented.
      std::string head = std::string(c.indent, ' ') + name + ": " +
                         std::string(c.quote.width, c.quote.ch) + (c.holds_fields ? "{" : "x") +
                         "\n";
      for (size_t k = 0; k < c.lines; ++k) head += std::string(c.indent + 1, ' ') + "x\n";
      return head;
    }
    case Continuation::Kind::Flow:
      return std::string(c.indent, ' ') + name + ": " + (c.close == ']' ? '[' : '{') + "\n";
    case Continuation::Kind::None:
      break;
  }
  return name + (sign == Sign::Block ? ": |\n" : ":\n");
}

// The end of a list or mapping that opens at `at` and closes on its line (after its closing
// bracket, quoted parts passed over), or npos.
size_t closed_flow_end(std::string_view in, size_t at) {
  if (at >= in.size() || (in[at] != '[' && in[at] != '{')) return npos;
  size_t depth = 0;
  for (size_t p = at; p < in.size() && !is_line_break(in[p]);) {
    const char c = in[p];
    if (c == '"' || c == '\'') {
      const size_t close = quoted_value_end(in, p + 1, Quote{c});
      if (close == in.size() || is_line_break(in[close])) return npos;
      p = close + 1;
      continue;
    }
    if (c == '[' || c == '{') ++depth;
    if ((c == ']' || c == '}') && --depth == 0) return p + 1;
    ++p;
  }
  return npos;
}

// The value of a field whose name ends at `name_end`, on the name's line or the next one that
// holds more than blanks, past a sign that announces it. When the search for it reached the
// text's end, `head` receives what reopens it there (see field_head). `name_quoted`: the name is
// in quotes (see value_at).
std::optional<FieldValue> field_value(std::string_view in, size_t name_end, NameKind kind,
                                      std::string& scratch, std::string& head, bool name_quoted,
                                      size_t name_indent) {
  size_t at = field_value_start(in, name_end);
  if (at == npos) return std::nullopt;
  size_t block_indent = 0;
  const Sign sign = at == in.size() ? Sign::None : sign_at(in, at, kind, &block_indent);
  const bool continued = sign == Sign::NextLine && in[at] == '\\';
  if (sign != Sign::None) at = skip_blanks(in, line_end_at(in, at), true);
  // Past a continued line, lines that only go on again ("\\" alone) lead on to the value.
  while (continued && at < in.size() && only_continuation_at(in, at)) {
    at = skip_blanks(in, line_end_at(in, at), true);
  }
  // Comment lines between a name and its value below are not the value (a block's lines are
  // its own, whatever they hold). A few at most: each waiting name looks no further.
  constexpr int kMostCommentLines = 16;
  for (int n = 0; n < kMostCommentLines && sign != Sign::Block && at < in.size() && in[at] == '#' &&
                  (at + 1 == in.size() || is_space(in[at + 1])) &&
                  in.substr(name_end, at - name_end).find_first_of("\r\n") != npos;
       ++n) {
    at = skip_blanks(in, line_end_at(in, at), true);
  }
  // A block's lines are indented as its indicator says past its name's line, or as its first one.
  if (block_indent > 0) block_indent += name_indent;
  if (at == in.size()) {
    head = field_head(kind, sign,
                      block_indent > 0
                          ? Continuation{.kind = Continuation::Kind::Block, .indent = block_indent}
                          : Continuation{});
    return std::nullopt;
  }
  FieldValue value;
  const bool below = in.substr(name_end, at - name_end).find_first_of("\r\n") != npos;
  const size_t indent = below ? indent_at(in, at) : 0;
  if (sign == Sign::Block) {
    value.span = {at, whole_line_value_end(in, at, scratch)};
    // A value at the line's start is only the block's first line.
    if (indent > 0) {
      value.continuation = {.kind = Continuation::Kind::Block,
                            .indent = block_indent > 0 ? std::min(block_indent, indent) : indent};
    }
  } else if (const char close = open_flow_close(in, at); close != 0) {
    const size_t first = skip_blanks(in, at + 1, false);
    value.span = {first, std::max(first, trimmed_end(in, first, line_end_at(in, first)))};
    value.continuation = {.kind = Continuation::Kind::Flow, .indent = name_indent, .close = close};
  } else if (const size_t close = closed_flow_end(in, at); close != npos) {
    // A list or mapping closed on its line is all of the value ("{primary: a, backup: b}").
    value.span = {at, close};
  } else if (below && in[at] == '-' && (at + 1 == in.size() || is_space(in[at + 1]))) {
    const size_t item = skip_blanks(in, at + 1, false);
    value.span = {item, whole_line_value_end(in, item, scratch)};
    value.continuation = {.kind = Continuation::Kind::List, .indent = indent};
  } else if (below && indent > name_indent && field_starts_at(in, at, scratch)) {
    // A mapping below its name ("api_keys:", then "  primary: a", "  backup: b"): each of its
    // lines, as far as they are indented as its first.
    value.span = {at, whole_line_value_end(in, at, scratch)};
    value.continuation = {.kind = Continuation::Kind::Block, .indent = indent};
  } else {
    value.span = value_at(in, at, kind, scratch, value.continuation, name_quoted, name_indent);
    if (sign == Sign::None && kind.scheme) {
      value.span.start = credential_start(in, value.span.start, value.span.end);
    }
  }
  // A field that waits for its own value ends the value on its line.
  if (!only_blanks_to_line_end(in, value.span.end)) {
    value.continuation = {};
  }
  if (value.span.end == value.span.start && value.continuation.kind == Continuation::Kind::None) {
    return std::nullopt;
  }
  return value;
}

// A string's prefix before its quote ("b'…'", "rb'…'", "u'…'": bytes and raw strings as
// Python prints them): the position of the quote after it, else `at`.
size_t past_string_prefix(std::string_view in, size_t at) {
  auto is_prefix = [](char c) { return std::string_view("bBrRuUfF").find(c) != npos; };
  auto is_quote = [](char c) { return c == '"' || c == '\''; };
  if (at + 1 < in.size() && is_prefix(in[at]) && is_quote(in[at + 1])) return at + 1;
  if (at + 2 < in.size() && is_prefix(in[at]) && is_prefix(in[at + 1]) && is_quote(in[at + 2])) {
    return at + 2;
  }
  return at;
}

// The position of a string's prefix before its opening quote at `quote`, else `quote`.
size_t before_string_prefix(std::string_view in, size_t quote) {
  auto is_prefix = [](char c) { return std::string_view("bBrRuUfF").find(c) != npos; };
  size_t at = quote;
  while (at > 0 && quote - at < 2 && is_prefix(in[at - 1])) --at;
  return at > 0 && is_word_char(in[at - 1]) ? quote : at;
}

// In an argument list written as a list ("['--password', 'value']", a JSON array over lines),
// the item after the option's, whose name [name_start, name_end) is an item in quotes. `head`
// receives what reopens the list when it goes on past the text's end.
std::optional<Span> next_list_item(std::string_view in, size_t name_start, size_t name_end,
                                   std::string& head) {
  Quote quote;
  const size_t after = take_quote(in, name_end, &quote);
  const size_t opened = name_start - std::min(name_start, quote.backslashes + 1);
  if (after == npos || take_quote(in, opened) != name_start ||
      in.substr(opened, name_start - opened) != in.substr(name_end, after - name_end)) {
    return std::nullopt;
  }
  size_t at = skip_blanks(in, after, false);
  if (at == in.size() || in[at] != ',') return std::nullopt;
  at = skip_blanks(in, at + 1, true);
  if (at == in.size()) {
    head = std::string(in.substr(opened, after - opened)) + ",\n";
    return std::nullopt;
  }
  const size_t item = take_quote(in, past_string_prefix(in, at), &quote);
  if (item == npos || (item < in.size() && in[item] == '-')) return std::nullopt;
  return Span{item, quoted_value_end(in, item, quote)};
}

// Whether a list's item is a name, not a value: a variable's ("DB_PASSWORD", "API_KEY_2"), a
// field's in small letters ("base_url", "model"), a letter. A value mixes small letters with
// capitals or digits ("Kq9Wv2Lm", "hunter2").
bool names_a_thing(std::string_view item) {
  constexpr size_t kLongestName = 64;
  if (item.empty() || item.size() > kLongestName || !(is_alnum(item[0]) || item[0] == '_') ||
      (item[0] >= '0' && item[0] <= '9')) {
    return false;
  }
  bool lower = false;
  bool upper = false;
  bool digit = false;
  for (char c : item) {
    if (!is_name_char(c) && c != '.') return false;
    lower = lower || (c >= 'a' && c <= 'z');
    upper = upper || (c >= 'A' && c <= 'Z');
    digit = digit || (c >= '0' && c <= '9');
  }
  return !lower || (!upper && !digit);
}

// Whether a decoded name is a plural of a secret's word alone, with no word before it that
// says what the items are ("keys", "tokens"; not "api_keys").
bool names_a_plural_alone(std::string_view name) {
  for (std::string_view plural : {"keys", "tokens", "cookies", "pwds", "auths", "sigs"}) {
    if (name.size() == plural.size() && starts_with_icase(name, 0, plural)) return true;
  }
  return false;
}

// Whether a value is a list or tuple with nothing in it ("[]", "( )").
bool is_empty_list(std::string_view text) {
  text = text.substr(0, text.find_last_not_of(" \t") + 1);
  if (text.size() < 2 ||
      !((text[0] == '[' && text.back() == ']') || (text[0] == '(' && text.back() == ')'))) {
    return false;
  }
  return text.substr(1, text.size() - 2).find_first_not_of(" \t") == npos;
}

// Whether a list or tuple on one line holds names alone ("['a', 'b']", "[API_KEY, HOST]",
// "[]"): what a plural alone lists then is no secret.
bool is_list_of_names(std::string_view text) {
  text = text.substr(0, text.find_last_not_of(" \t") + 1);
  if (text.size() < 2 ||
      !((text[0] == '[' && text.back() == ']') || (text[0] == '(' && text.back() == ')'))) {
    return false;
  }
  std::string_view items = text.substr(1, text.size() - 2);
  if (items.find_first_of("[](){}") != npos) return false;
  if (items.find_first_not_of(" \t") == npos) return true;
  for (size_t at = 0; at <= items.size();) {
    size_t end = items.find(',', at);
    if (end == npos) end = items.size();
    std::string_view item = items.substr(at, end - at);
    const size_t first = item.find_first_not_of(" \t");
    item = first == npos ? std::string_view()
                         : item.substr(first, item.find_last_not_of(" \t") + 1 - first);
    if (item.size() >= 2 && (item[0] == '\'' || item[0] == '"') && item.back() == item[0]) {
      item = item.substr(1, item.size() - 2);
    }
    if (!names_a_thing(item)) return false;
    at = end + 1;
  }
  return true;
}

// The item after a list's or tuple's first item that names a secret, in quotes: a pair of a
// name and its value ("[('DB_PASSWORD', 'value'), ...]", "[[\"API_KEY\", \"value\"]]"). A list
// of names alone is no pair: its first item stands in a tuple, or in a list inside a list.
std::optional<Span> pair_value(std::string_view in, size_t name_start, size_t name_end,
                               std::string& head) {
  size_t opened = name_start;
  while (opened > 0 &&
         (in[opened - 1] == '"' || in[opened - 1] == '\'' || in[opened - 1] == '\\')) {
    --opened;
  }
  if (opened == name_start || opened == 0) return std::nullopt;
  size_t bracket = before_string_prefix(in, opened);
  while (bracket > 0 && is_blank(in[bracket - 1])) --bracket;
  if (bracket == 0 || (in[bracket - 1] != '(' && in[bracket - 1] != '[')) return std::nullopt;
  --bracket;
  bool in_a_list = true;
  if (in[bracket] == '[') {
    size_t outer = bracket;
    while (outer > 0 && is_space(in[outer - 1])) --outer;
    in_a_list = outer > 0 && (in[outer - 1] == '[' || in[outer - 1] == ',' || in[outer - 1] == '(');
  }
  std::string list_head;
  std::optional<Span> value = next_list_item(in, name_start, name_end, list_head);
  if (!in_a_list) {
    // A list of two alone is a pair when its second item is a value, not a name.
    if (!value || names_a_thing(in.substr(value->start, value->end - value->start))) {
      return std::nullopt;
    }
    size_t close = value->end;
    while (close < in.size() && in[close] == '\\') ++close;
    if (close < in.size() && (in[close] == '"' || in[close] == '\'')) ++close;
    close = skip_blanks(in, close, false);
    if (close == in.size() || in[close] != ']') return std::nullopt;
    return value;
  }
  // What reopens it keeps its bracket, so the pair is read as one there too.
  if (!list_head.empty()) head = in[bracket] + list_head;
  return value;
}

// The value of a command-line option ("--password value"): a quoted text or one word after
// blanks, on the line after a continued one ("--password \\", then the value). What starts
// with "-" is the next option. `head` receives what reopens the option when the text ends
// before its value.
std::optional<Span> option_value(std::string_view in, size_t name_end, std::string& head) {
  // Whether a continued line's "\\" (an odd run, then blanks to the line's end) stands at `p`:
  // looked at no further than its run and its blanks, so every option is looked at once.
  auto continued_at = [&](size_t p) {
    const size_t run = p;
    while (p < in.size() && in[p] == '\\') ++p;
    if ((p - run) % 2 == 0) return false;
    while (p < in.size() && is_blank(in[p])) ++p;
    return p == in.size() || is_line_break(in[p]);
  };
  size_t at = skip_blanks(in, name_end, false);
  if (at > name_end && continued_at(at)) {
    while (at < in.size() && continued_at(at)) {
      at = skip_blanks(in, line_end_at(in, at), true);
    }
    if (at == in.size()) {
      head = "--password \\\n";
      return std::nullopt;
    }
    if (in[at] == '-') return std::nullopt;
  }
  if (at == name_end || at == in.size() || in[at] == '-' || is_line_break(in[at])) {
    return std::nullopt;
  }
  // A line break written escaped ("--password \\\n  value" in a JSON string): the value is on
  // the line it stands for, which the string's lines are masked on.
  if (in[at] == '\\') {
    size_t run = at;
    while (run < in.size() && in[run] == '\\') ++run;
    if (run < in.size() && (in[run] == 'n' || in[run] == 'r') &&
        (run + 1 == in.size() || !is_word_char(in[run + 1]))) {
      return std::nullopt;
    }
  }
  Quote quote;
  if (size_t q = take_quote(in, at, &quote); q != npos)
    return Span{q, quoted_value_end(in, q, quote)};
  // A run of backslashes is passed over whole: each blank test looks along it for an escape.
  size_t end = at;
  while (end < in.size() && !is_line_break(in[end]) && blank_length(in, end) == 0) {
    end = next_scan_start(in, end);
  }
  return Span{at, end};
}

// Whether a value is only a count: a number ("8192", "1,024", "-1", "0.5") or none or a truth
// value ("null", "None", "~", "false"), brackets that close around it and a comment after it
// aside.
bool is_count(std::string_view value) {
  // A comment after it is not the value's ("4096  # the most").
  if (const size_t comment = value.find(" #"); comment != npos) {
    value = value.substr(0, value.find_last_not_of(" \t", comment) + 1);
  }
  while (!value.empty() && (value.back() == ')' || value.back() == ']' || value.back() == '}')) {
    value.remove_suffix(1);
  }
  static constexpr std::array<std::string_view, 7> kNone = {"null",  "none",      "nil", "true",
                                                            "false", "undefined", "~"};
  for (std::string_view word : kNone) {
    if (is_word_icase(value, 0, value.size(), word)) return true;
  }
  size_t k = !value.empty() && (value[0] == '-' || value[0] == '+') ? 1 : 0;
  if (k == value.size() || value[k] < '0' || value[k] > '9') return false;
  return std::all_of(value.begin() + static_cast<long>(k), value.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '_';
  });
}

// Whether a value says there is no secret rather than holding one: none, a truth value or a
// word for a secret's state, alone ("None", "true", "not set", "<missing>") or starting words
// about it ("expired at 2026-01-01, refresh needed"); brackets that close around it aside.
bool says_no_secret(std::string_view value) {
  static constexpr std::array<std::string_view, 8> kAlone = {
      "~", "yes", "no", "on", "off", "n/a", "not set", "not configured"};
  static constexpr std::array<std::string_view, 18> kStates = {
      "none",    "null",     "nil",     "true",     "false",   "undefined",
      "unknown", "expired",  "missing", "empty",    "invalid", "revoked",
      "unset",   "required", "not",     "redacted", "hidden",  "masked"};
  value = value.substr(0, value.find_last_not_of(" \t,;.") + 1);
  const size_t first = value.find_first_not_of(" \t");
  if (first == npos) return false;
  value.remove_prefix(first);
  if (value.size() >= 2 &&
      ((value[0] == '<' && value.back() == '>') || (value[0] == '(' && value.back() == ')') ||
       (value[0] == '[' && value.back() == ']'))) {
    value = value.substr(1, value.size() - 2);
  }
  for (std::string_view word : kAlone) {
    if (is_word_icase(value, 0, value.size(), word)) return true;
  }
  size_t word_end = 0;
  while (word_end < value.size() && is_alnum(value[word_end])) ++word_end;
  if (word_end < value.size() && (is_name_char(value[word_end]) || value[word_end] == '.')) {
    return false;
  }
  for (std::string_view word : kStates) {
    if (is_word_icase(value, 0, word_end, word)) return true;
  }
  return false;
}

// Whether a decoded name is `lower_word`, in any case.
bool is_name(std::string_view decoded, std::string_view lower_word) {
  return is_word_icase(decoded, 0, decoded.size(), lower_word);
}

// Where the value ends (npos: none does) of the field whose name ends at `name_end`, when it
// has on its line a value that is only the name of a secret ("name: API_KEY", "\"name\":
// \"DB_PASSWORD\",", "key=\"Db.Password\" value=", "name: API_KEY  # a note"). A dotted name is
// judged by its last part.
size_t named_secret_end(std::string_view in, size_t name_end, std::string& scratch) {
  size_t at = skip_blanks(in, name_end, false);
  if (size_t q = take_quote(in, at); q != npos) at = skip_blanks(in, q, false);
  const size_t separator = separator_length(in, at);
  if (separator == 0) return npos;
  at = skip_blanks(in, at + separator, false);
  const size_t quoted = take_quote(in, at);
  size_t word = quoted == npos ? at : quoted;
  size_t after = scan_name(in, word, scratch);
  while (after > word && after + 1 < in.size() && in[after] == '.') {
    const size_t next = scan_name(in, after + 1, scratch);
    if (next == after + 1) return npos;
    word = after + 1;
    after = next;
  }
  if (after == word || !classify_name(scratch).secret) return npos;
  if (quoted != npos && (after = take_quote(in, after)) == npos) return npos;
  const size_t end = after;
  after = skip_blanks(in, after, false);
  if (after == in.size() || is_line_break(in[after]) || in[after] == ',' || in[after] == ';' ||
      in[after] == '}' || (after > end && in[after] == '#')) {
    return end;
  }
  // An attribute of an element: the element's end or its next attribute follow.
  const bool attribute = quoted != npos && (in[after] == '/' || in[after] == '>' ||
                                            (after > end && field_starts_at(in, after, scratch)));
  return attribute ? end : npos;
}

bool names_a_secret(std::string_view in, size_t name_end, std::string& scratch) {
  return named_secret_end(in, name_end, scratch) != npos;
}

// The column of the field whose name starts at `at` in the line that starts at `line`: of its
// quote (and the backslashes that escape it) where the name is quoted.
size_t field_column(std::string_view in, size_t line, size_t at) {
  const bool quoted = at > line && (in[at - 1] == '"' || in[at - 1] == '\'');
  size_t field = quoted ? at - 1 : at;
  while (quoted && field > line && in[field - 1] == '\\') --field;
  return field - line;
}

// Whether the name at `at` is set by a Dockerfile's instruction that starts its line at `first`
// with the value after a blank ("ENV DB_PASSWORD hunter2").
bool set_by_instruction(std::string_view in, size_t first, size_t at) {
  return at > first + 3 && starts_with_icase(in, first, "env") && is_blank(in[first + 3]) &&
         skip_blanks(in, first + 3, false) == at;
}

// Where the option whose name's last part starts at `at` starts: at `at` ("--password"), or
// before the parts of a dotted name ("--db.password"); npos when no option does.
size_t option_start(std::string_view in, size_t line, size_t at) {
  constexpr size_t kLongestOption = 256;
  size_t start = at;
  while (start > line && at - start < kLongestOption &&
         (is_name_char(in[start - 1]) || in[start - 1] == '.')) {
    --start;
  }
  return in[start] == '-' && (start == at || in[at - 1] == '.') ? start : npos;
}

// Whether the name [at, name_end) is a logger's in a log record's head, right after the
// record's level ("WARNING auth: …", "[ERROR] auth: …", "WARNING:auth:…", a dotted logger's last
// part too: "INFO app.secrets: …"): its ":" starts the record's message, not a value.
bool names_a_logger(std::string_view in, size_t line, size_t at, size_t name_end) {
  constexpr size_t kLongestLogger = 128;
  static constexpr std::array<std::string_view, 9> kLevels = {
      "TRACE", "DEBUG", "INFO", "NOTICE", "WARN", "WARNING", "ERROR", "CRITICAL", "FATAL"};
  if (name_end >= in.size() || in[name_end] != ':') return false;
  size_t p = at;
  while (p > line && at - p < kLongestLogger && (is_name_char(in[p - 1]) || in[p - 1] == '.')) {
    --p;
  }
  if (p > line && in[p - 1] == ':') {
    --p;
  } else {
    const size_t blanks = p;
    while (p > line && is_blank(in[p - 1])) --p;
    if (p == blanks) return false;
    if (p > line && in[p - 1] == ']') --p;
  }
  for (std::string_view level : kLevels) {
    if (p - line < level.size() || in.substr(p - level.size(), level.size()) != level) continue;
    const size_t start = p - level.size();
    if (start == line || !is_name_char(in[start - 1])) return true;
  }
  return false;
}

// Whether the line [start, end) holds only the name of a secret's field, after its indent (a
// dotted path too: "endpoints.0.api_key").
bool holds_only_secret_field(std::string_view in, size_t start, size_t end, std::string& scratch) {
  constexpr size_t kLongestPath = 256;
  const size_t first = start + indent_at(in, start);
  end = trimmed_end(in, first, end);
  if (first >= end || end - first > kLongestPath) return false;
  size_t last = first;
  for (size_t at = first; at < end;) {
    const size_t name_end = scan_name(in, at, scratch);
    if (name_end == at) return false;
    last = at;
    at = name_end;
    if (at < end && in[at] == '.') ++at;
  }
  scan_name(in, last, scratch);
  return classify_name(scratch).secret;
}

// Whether the line above the one that starts at `line`, indented less, holds only the name of a
// secret's field (a dotted path too: "endpoints.0.api_key"): a validation error names the field
// so, and the input it refused stands below it ("  … [type=…, input_value='…', …]").
bool below_secret_field(std::string_view in, size_t line, std::string& scratch) {
  constexpr size_t kLongestPath = 256;
  if (line == 0) return false;
  size_t end = line - 1;
  if (end > 0 && in[end] == '\n' && in[end - 1] == '\r') --end;
  size_t start = end;
  while (start > 0 && !is_line_break(in[start - 1]) && end - start <= kLongestPath) --start;
  if (start > 0 && !is_line_break(in[start - 1])) return false;
  return indent_at(in, line) > indent_at(in, start) &&
         holds_only_secret_field(in, start, end, scratch);
}

// Where the value of a field whose name ends at `name_end` ends, when it is a list or tuple on
// its line whose last item names a secret: the place of the field a validation error refused
// (`"loc": ["body", "api_key"]`, `'loc': ('body', 'api_key')`), whose `input` is then its value.
size_t located_secret_end(std::string_view in, size_t name_end, std::string& scratch) {
  // A place is a few names long: a longer list is no place, and is not looked along again.
  constexpr size_t kLongestPlace = 1024;
  size_t at = skip_blanks(in, name_end, false);
  if (size_t q = take_quote(in, at); q != npos) at = skip_blanks(in, q, false);
  const size_t separator = separator_length(in, at);
  if (separator == 0) return npos;
  at = skip_blanks(in, at + separator, false);
  if (at == in.size() || (in[at] != '[' && in[at] != '(')) return npos;
  const char close = in[at] == '[' ? ']' : ')';
  bool secret = false;
  const size_t limit = std::min(in.size(), at + kLongestPlace);
  for (++at; at < limit && !is_line_break(in[at]);) {
    if (in[at] == close) return secret ? at + 1 : npos;
    Quote quote;
    if (const size_t item = take_quote(in, at, &quote); item != npos) {
      const size_t end = quoted_value_end(in, item, quote);
      secret = scan_name(in, item, scratch) == end && classify_name(scratch).secret;
      if (!closed_at(in, end, quote)) return npos;
      at = end + quote.backslashes + 1;
      continue;
    }
    if (!is_separator(in[at]) && !(in[at] >= '0' && in[at] <= '9')) return npos;
    secret = secret && is_separator(in[at]);
    ++at;
  }
  return npos;
}

// The text of an element named as a secret, up to the next tag on its line
// ("<password>value</password>", "<password type=\"text\">value<"); the name ends at `name_end`.
std::optional<Span> element_text(std::string_view in, size_t at, size_t name_end) {
  constexpr size_t kLongestTag = 256;
  if (at == 0 || in[at - 1] != '<' || name_end >= in.size()) return std::nullopt;
  size_t open_end = name_end;
  // Its attributes, within its line: the element's own text follows the tag.
  if (is_blank(in[open_end])) {
    while (open_end < in.size() && open_end - name_end < kLongestTag && in[open_end] != '>' &&
           in[open_end] != '<' && !is_line_break(in[open_end])) {
      ++open_end;
    }
  }
  if (open_end >= in.size() || in[open_end] != '>' || in[open_end - 1] == '/') return std::nullopt;
  size_t end = open_end + 1;
  while (end < in.size() && in[end] != '<' && !is_line_break(in[end])) ++end;
  if (end == open_end + 1) return std::nullopt;
  return Span{open_end + 1, end};
}

// The value of a cookie that a cookie jar lists after the word "Cookie" ("<Cookie session=… for
// example.com/>"), whatever the cookie's name: up to a blank, ";", "," or ">".
std::optional<Span> cookie_entry_value(std::string_view in, size_t name_end) {
  constexpr size_t kLongestName = 256;
  if (name_end >= in.size() || !is_blank(in[name_end])) return std::nullopt;
  const size_t name = skip_blanks(in, name_end, false);
  size_t equals = name;
  while (equals < in.size() && equals - name < kLongestName &&
         (is_name_char(in[equals]) || in[equals] == '.')) {
    ++equals;
  }
  if (equals == name || equals >= in.size() || in[equals] != '=') return std::nullopt;
  size_t end = equals + 1;
  while (end < in.size() && !is_space(in[end]) && in[end] != ';' && in[end] != ',' &&
         in[end] != '>') {
    ++end;
  }
  if (end == equals + 1) return std::nullopt;
  return Span{equals + 1, end};
}

// `head` with its first line indented at least `indent` far.
std::string indented(std::string head, size_t indent) {
  const size_t has = head.find_first_not_of(' ');
  if (has < indent) head.insert(0, indent - has, ' ');
  return head;
}

// `name = value`, `"name": "value"`, `\"name\":\"value\"`, `name: two words`,
// `--name value`, `['--name', 'value']`: the whole value becomes "***", and each line it goes on
// over below; in an environment list, the value of an entry named as a secret ("- name: API_KEY",
// then "value: ..."). A name that is a part of a path ("cannot read /a/secret: denied") is no
// field's. `open`: as for mask_hits.
class FieldPass {
 public:
  FieldPass(std::string_view in, OpenEnd* open) : in_(in), open_(open) {}

  std::string run() {
    out_.reserve(in_.size());
    while (i_ < in_.size()) {
      const size_t name_end = scan_name(in_, i_, name_);
      if (name_end == i_) {
        // ASCII punctuation and blanks start no name: passed over a run at a time.
        size_t next = next_scan_start(in_, i_);
        while (next < in_.size() && starts_no_name(in_[next])) ++next;
        out_.append(in_.substr(i_, next - i_));
        follow_punctuation(next);
        continue;
      }
      if (!field_at(name_end)) {
        out_.append(in_.substr(i_, name_end - i_));
        i_ = name_end;
      }
    }
    // An entry named as a secret whose value may come in what follows.
    if (entry_.open && open_) {
      const std::string named =
          entry_.value_field == "input" ? "loc: [\"password\"]\n" : "name: password\n";
      open_->ran_out(entry_.from,
                     std::string(entry_.column, ' ') + named +
                         (last_head_.empty() ? "" : indented(last_head_, entry_.column)));
    }
    // A validation error's field named as a secret, whose refused input comes on the next line.
    if (open_ && !in_.empty() && is_line_break(in_.back())) {
      const size_t end = in_.size() - (in_.size() > 1 && in_.ends_with("\r\n") ? 2 : 1);
      size_t start = end;
      while (start > 0 && !is_line_break(in_[start - 1])) --start;
      if (holds_only_secret_field(in_, start, end, scratch_)) open_->ran_out(start, "password\n");
    }
    return std::move(out_);
  }

 private:
  // A mapping of an environment list whose name field names a secret, or of a validation
  // error whose place names a secret's field.
  struct Entry {
    bool open = false;
    size_t from = 0;                         // where its name field starts
    size_t line = 0;                         // the start of that field's line
    size_t column = 0;                       // of that field's name in its line
    std::string_view value_field = "value";  // the field that holds the secret ("input")
  };

  // What names the secret of an entry whose value may come first: the name field of an
  // environment list's entry, or the place of a validation error's refused input.
  enum class Namer { Name, Place };

  // Whether an entry's value comes before what names it ("- value: x", then "  name: API_KEY";
  // "{\"value\": \"x\", \"name\": \"API_KEY\"}"; "{\"input\": \"x\", \"loc\": [\"body\",
  // \"api_key\"]}"): a name field of the same mapping ahead of the value field whose name ends
  // at `name_end` names a secret, or a place field there ends in a secret's field. It looks no
  // further than the next value field, the mapping's end or a kilobyte; `undecided` when the
  // text ends first.
  bool entry_named_ahead(size_t name_end, size_t column, Namer namer, bool& undecided) {
    constexpr size_t kLookedAt = 1024;
    const size_t limit = std::min(in_.size(), name_end + kLookedAt);
    const std::string_view value_field = namer == Namer::Name ? "value" : "input";
    size_t line = line_;
    size_t depth = 0;  // of mappings inside the value
    for (size_t p = name_end; p < limit;) {
      if (is_line_break(in_[p])) {
        line = p + 1;
        p = line + indent_at(in_, line);
        if (p < in_.size() && !is_line_break(in_[p]) && p - line < column) return false;
        continue;
      }
      if (in_[p] == '{') ++depth;
      if (in_[p] == '}' && depth-- == 0) return false;
      const size_t end = scan_name(in_, p, ahead_);
      if (end == p) {
        p = next_scan_start(in_, p);
        continue;
      }
      if (depth > 0) {
        p = end;
        continue;
      }
      if (is_name(ahead_, value_field)) return false;
      const bool namer_field = namer == Namer::Name
                                   ? is_name(ahead_, "name") || is_name(ahead_, "key")
                                   : is_name(ahead_, "loc");
      if (namer_field && (line == line_ || field_column(in_, line, p) == column)) {
        // A name on a line that the text's end cuts may go on.
        const bool named = namer == Namer::Name ? names_a_secret(in_, end, ahead_)
                                                : located_secret_end(in_, end, scratch_) != npos;
        undecided = !named && line_end_at(in_, end) == in_.size();
        if (named) named_after_value_ = p;
        return named;
      }
      p = end;
    }
    undecided = limit == in_.size();
    return false;
  }

  // Passes punctuation over to `next`: the lines it enters, and whether a path goes on.
  void follow_punctuation(size_t next) {
    bool new_line = false;
    for (; i_ < next; ++i_) {
      const char c = in_[i_];
      if (is_line_break(c)) {
        line_ = i_ + 1;
        new_line = true;
        in_path_ = false;
      } else if (c == '}') {
        // The entry's mapping ends.
        entry_.open = false;
        in_path_ = false;
      } else if (c == '/') {
        in_path_ = true;
      } else if (c != '.' && c != '~' && c != '+' && c != '%') {
        in_path_ = false;
      }
    }
    // A line indented less than an entry's name is no longer its mapping's.
    if (!new_line || !entry_.open) return;
    const size_t first = line_ + indent_at(in_, line_);
    if (first < in_.size() && !is_line_break(in_[first]) && first - line_ < entry_.column) {
      entry_.open = false;
    }
  }

  // Passes a value over to `end`: the line it ends on.
  void pass_value(size_t end) {
    for (size_t k = end; k > i_; --k) {
      if (is_line_break(in_[k - 1])) {
        line_ = k;
        break;
      }
    }
    in_path_ = false;
    i_ = end;
  }

  // The field whose name ends at `name_end`, when it is a secret's: masked and passed over.
  bool field_at(size_t name_end) {
    NameKind kind = classify_name(name_);
    if (in_path_ || (kind.secret && names_a_logger(in_, line_, i_, name_end))) kind.secret = false;
    // The column of the field, its quote (and the backslashes that escape it) included.
    const bool name_quoted = i_ > line_ && (in_[i_ - 1] == '"' || in_[i_ - 1] == '\'');
    const size_t column = field_column(in_, line_, i_);
    // Where the search for the value began: at the entry's name, for an entry's value.
    size_t from = i_;
    if (is_name(name_, "name") || is_name(name_, "key")) {
      const size_t named_end = named_secret_end(in_, name_end, scratch_);
      // An entry whose value came before its name is done.
      entry_ = {named_end != npos && i_ != named_after_value_, i_, line_, column};
      if (named_end != npos) {
        // Its value is a name, not a secret.
        out_.append(in_.substr(i_, named_end - i_));
        pass_value(named_end);
        return true;
      }
    } else if (is_name(name_, "loc")) {
      if (const size_t located_end = located_secret_end(in_, name_end, scratch_);
          located_end != npos) {
        // An entry whose input came before its place is done.
        entry_ = {i_ != named_after_value_, i_, line_, column, "input"};
        out_.append(in_.substr(i_, located_end - i_));
        pass_value(located_end);
        return true;
      }
    } else if (entry_.open && is_name(name_, entry_.value_field) &&
               (entry_.line == line_ || entry_.column == column)) {
      kind.secret = true;
      from = entry_.from;
      entry_.open = false;
    } else if (!kind.secret && (is_name(name_, "value") || is_name(name_, "input")) &&
               field_value_start(in_, name_end) != npos) {
      bool undecided = false;
      kind.secret = entry_named_ahead(
          name_end, column, is_name(name_, "value") ? Namer::Name : Namer::Place, undecided);
      // Where more text may follow, the value is hidden until its name has come: a part of the
      // text that leaves before then (a long line's start) shows nothing of it.
      if (undecided && open_) {
        open_->ran_out(i_, std::string(kReopensNothing));
        kind.secret = true;
      }
    } else if (!kind.secret && is_name(name_, "input_value")) {
      kind.secret = below_secret_field(in_, line_, scratch_);
    }
    if (!kind.secret) return false;
    std::string head;
    if (indent_line_ != line_) {
      indent_line_ = line_;
      indent_ = indent_at(in_, line_);
    }
    std::optional<FieldValue> value =
        field_value(in_, name_end, kind, scratch_, head, name_quoted, indent_);
    if (const size_t option = option_start(in_, line_, i_); !value && option != npos) {
      std::optional<Span> span = option_value(in_, name_end, head);
      if (!span) span = next_list_item(in_, option, name_end, head);
      if (span) value = FieldValue{*span, {}};
    }
    if (!value && set_by_instruction(in_, line_ + indent_, i_)) {
      // "ENV DB_PASSWORD hunter2": the rest of the line.
      const size_t start = skip_blanks(in_, name_end, false);
      const size_t end = trimmed_end(in_, start, line_end_at(in_, start));
      if (start > name_end && end > start) value = FieldValue{{start, end}, {}};
    }
    if (!value) {
      std::optional<Span> span = element_text(in_, i_, name_end);
      if (!span) span = pair_value(in_, i_, name_end, head);
      if (!span && is_name(name_, "cookie")) span = cookie_entry_value(in_, name_end);
      if (span) value = FieldValue{*span, {}};
    }
    if (!value) {
      if (!head.empty() && open_) {
        last_head_ = head;
        open_->ran_out(from, std::move(head));
      }
      return false;
    }
    Span span = value->span;
    // A parameter of a URL's query (or path: ";jsessionid=…") ends where the URL does: a log
    // line goes on after it ("?token=… \"HTTP/1.1 200 OK\"").
    if (i_ > line_ && (in_[i_ - 1] == '?' || in_[i_ - 1] == '&' || in_[i_ - 1] == ';') &&
        in_[name_end] == '=' && span.start == name_end + 1 &&
        value->continuation.kind == Continuation::Kind::None) {
      const size_t url_end =
          in_.substr(span.start, span.end - span.start).find_first_of(" \t\"'<>");
      if (url_end != npos) span.end = span.start + url_end;
    }
    // A count stays as it is, and words after it are no value of its ("max_tokens=8192 and …").
    if (kind.count && value->continuation.kind == Continuation::Kind::None) {
      const std::string_view text = in_.substr(span.start, span.end - span.start);
      const size_t word = text.find_first_of(" \t");
      if (word != npos && !is_count(text) && is_count(text.substr(0, word))) {
        span.end = span.start + word;
      }
    }
    size_t end = span.end;
    bool goes_on = false;
    const std::string_view found = in_.substr(span.start, span.end - span.start);
    // A count, a list of names under a plural alone ("keys: ['a', 'b']"; "api_keys: [a, b]"
    // lists keys), an empty list, and a value that says there is no secret ("None", "true",
    // "expired at …") stay as they are.
    if (value->continuation.kind == Continuation::Kind::None &&
        ((kind.count && (is_count(found) || is_empty_list(found) ||
                         (names_a_plural_alone(name_) && is_list_of_names(found)))) ||
         says_no_secret(found))) {
      out_.append(in_.substr(i_, span.end - i_));
    } else {
      out_.append(in_.substr(i_, span.start - i_));
      if (span.end > span.start) out_ += "***";
      if (value->continuation.kind != Continuation::Kind::None) {
        end = mask_value_lines(
            in_, end, value->continuation,
            [&](size_t start) { return whole_line_value_end(in_, start, scratch_); }, out_,
            goes_on);
      }
    }
    if (open_) {
      open_->found(from, end);
      if (goes_on) {
        last_head_ = field_head(kind, Sign::None, value->continuation);
        open_->ran_out(from, last_head_);
      }
    }
    pass_value(end);
    return true;
  }

  std::string_view in_;
  OpenEnd* open_;
  std::string out_;
  std::string name_;
  std::string scratch_;
  std::string ahead_;
  size_t i_ = 0;
  size_t line_ = 0;  // the start of the line at i_
  size_t indent_line_ = npos;
  size_t indent_ = 0;     // of the line that starts at indent_line_
  bool in_path_ = false;  // i_ goes on a path's last part ("/home/u/.secret")
  Entry entry_;
  size_t named_after_value_ = npos;  // the name field of an entry whose value came first
  std::string last_head_;            // of the last search that ran to the text's end
};

std::string mask_secret_fields(std::string_view in, OpenEnd* open) {
  return FieldPass(in, open).run();
}

// Tokens recognised by their issuer's prefix.
enum class TokenChars { Alnum, Word, Name, Dotted };

bool is_token_char(char c, TokenChars chars) {
  switch (chars) {
    case TokenChars::Alnum:
      return is_alnum(c);
    case TokenChars::Word:
      return is_word_char(c);
    case TokenChars::Name:
      return is_name_char(c);
    case TokenChars::Dotted:
      return is_name_char(c) || c == '.';
  }
  return false;
}

struct TokenPrefix {
  std::string_view prefix;
  size_t min_length;  // of what follows the prefix: shorter is an ordinary word
  TokenChars chars;
};

constexpr std::array<TokenPrefix, 23> kTokenPrefixes = {{
    // API keys of model providers ("sk-proj-", "sk-ant-" ...).
    {"sk-", 16, TokenChars::Name},
    // Payment keys.
    {"sk_live_", 16, TokenChars::Alnum},
    {"sk_test_", 16, TokenChars::Alnum},
    {"rk_live_", 16, TokenChars::Alnum},
    {"rk_test_", 16, TokenChars::Alnum},
    // Code hosting: personal, OAuth, user, server and refresh tokens.
    {"ghp_", 20, TokenChars::Alnum},
    {"gho_", 20, TokenChars::Alnum},
    {"ghu_", 20, TokenChars::Alnum},
    {"ghs_", 20, TokenChars::Alnum},
    {"ghr_", 20, TokenChars::Alnum},
    {"github_pat_", 20, TokenChars::Word},
    {"glpat-", 20, TokenChars::Name},
    // Chat workspace tokens.
    {"xoxa-", 10, TokenChars::Name},
    {"xoxb-", 10, TokenChars::Name},
    {"xoxp-", 10, TokenChars::Name},
    {"xoxr-", 10, TokenChars::Name},
    {"xoxs-", 10, TokenChars::Name},
    {"xapp-", 10, TokenChars::Name},
    // Model hub, package registries and cloud API keys.
    {"hf_", 30, TokenChars::Alnum},
    {"pypi-", 16, TokenChars::Name},
    {"npm_", 30, TokenChars::Alnum},
    {"AIza", 30, TokenChars::Name},
    // JSON Web Tokens (a base64 JSON header, then payload and signature).
    {"eyJ", 20, TokenChars::Dotted},
}};

// A known prefix that starts a word, then at least its minimum of token characters: the prefix
// stays, the rest becomes "***" ("ghp_***"). A look-ahead either finds a token, which the
// scan then passes over, or fewer characters than the minimum: its cost is bounded.
std::string mask_token_prefixes(std::string_view in) {
  // The first letters of the prefixes: most positions are passed over at once.
  static const std::array<bool, 256> kFirst = [] {
    std::array<bool, 256> first{};
    for (const TokenPrefix& t : kTokenPrefixes)
      first[static_cast<unsigned char>(t.prefix[0])] = true;
    return first;
  }();
  return mask_hits(in, [](std::string_view text, size_t at) -> std::optional<Hit> {
    if (!kFirst[static_cast<unsigned char>(text[at])]) return std::nullopt;
    if (at > 0 && is_word_char(text[at - 1])) return std::nullopt;
    for (const TokenPrefix& t : kTokenPrefixes) {
      if (text[at] != t.prefix[0] || text.substr(at, t.prefix.size()) != t.prefix) continue;
      size_t start = at + t.prefix.size();
      size_t end = start;
      while (end < text.size() && is_token_char(text[end], t.chars)) ++end;
      if (end - start >= t.min_length) return Hit{start, end};
    }
    return std::nullopt;
  });
}

// The position after the `n`-th line break.
size_t after_line_breaks(std::string_view text, size_t n) {
  size_t at = 0;
  for (; n > 0; --n) at = text.find_first_of("\r\n", at) + 1;
  return at;
}

// Strings with escaped line breaks inside strings with escaped line breaks: a JSON text quoted
// in a JSON log record; deeper than this they are masked as they are written.
constexpr int kMostEscapedLevels = 2;

// Every pass keeps each line break where it was and masks within lines (a value that goes on
// over lines is masked on each of them), so the n-th line of one pass's text is the n-th line of
// the next's: where the passes may still change a line is told by its number.
std::string mask_text(std::string_view text, bool& in_private_key, Settled* settled,
                      const SecretValues& known, int level = 0) {
  std::string keys_masked = mask_private_keys(known.mask(text), in_private_key);
  if (level < kMostEscapedLevels) {
    keys_masked = mask_escaped_lines(keys_masked, [&](std::string_view lines) {
      bool in_key = false;
      return mask_text(lines, in_key, nullptr, known, level + 1);
    });
  }
  std::optional<OpenEnd> bearer_end;
  if (settled) bearer_end.emplace(keys_masked);
  std::string bearer_masked = mask_bearer_tokens(keys_masked, settled ? &*bearer_end : nullptr);
  std::string urls_masked = mask_url_path_tokens(mask_url_userinfo(bearer_masked));
  std::optional<OpenEnd> command_end;
  if (settled) command_end.emplace(urls_masked);
  std::string commands_masked =
      mask_command_credentials(urls_masked, settled ? &*command_end : nullptr);
  std::optional<OpenEnd> field_end;
  if (settled) field_end.emplace(commands_masked);
  std::string masked =
      mask_token_prefixes(mask_secret_fields(commands_masked, settled ? &*field_end : nullptr));
  if (settled) {
    const size_t held = held_line({&*bearer_end, &*command_end, &*field_end});
    *settled = held == npos
                   ? Settled{text.size(), masked.size(), {}}
                   : Settled{after_line_breaks(text, held), after_line_breaks(masked, held), {}};
    // A field's value that goes on is the widest of what may be open at once.
    for (const OpenEnd* pass : {&*field_end, &*command_end, &*bearer_end}) {
      if (held != npos && settled->reopen.empty()) settled->reopen = pass->head();
    }
  }
  return masked;
}

}  // namespace

std::string shown_text(std::string_view bytes, const SecretValues& known) {
  return redact_secrets(utf8_lossy(bytes), known);
}

std::string redact_secrets(std::string_view text, const SecretValues& known) {
  bool in_private_key = false;
  return mask_text(text, in_private_key, nullptr, known);
}

std::string redact_secrets(std::string_view piece, bool& in_private_key,
                           const SecretValues& known) {
  return mask_text(piece, in_private_key, nullptr, known);
}

std::string redact_secrets(std::string_view piece, bool& in_private_key, Settled& settled,
                           const SecretValues& known) {
  return mask_text(piece, in_private_key, &settled, known);
}

bool waits_for_value(std::string_view text, bool waited) {
  // As far back as a name and what follows it are looked at.
  constexpr size_t kLookBack = 4096;
  const size_t last = text.find_last_not_of(" \t\v\f\r\n");
  if (last == npos) return waited;
  const size_t line_break = text.find_last_of("\r\n", last);
  size_t from = line_break == npos ? 0 : line_break + 1;
  if (last + 1 - from > kLookBack) from = last + 1 - kLookBack;
  const std::string_view line = text.substr(from, last + 1 - from);
  // The first line after a name that waits for its value may only announce it ("Basic", "|"),
  // or end the announcing sign that a cut split ("|" then "-").
  const size_t first = skip_blanks(text, 0, true);
  if (waited && first >= from &&
      (sign_at(text, first, NameKind{.secret = true, .scheme = true}) != Sign::None ||
       ends_block_indicator(line))) {
    return true;
  }
  bool in_private_key = false;
  Settled settled;
  mask_text(line, in_private_key, &settled, {});
  return settled.text < line.size() && settled.reopen != kReopensNothing;
}

}  // namespace zv::data
