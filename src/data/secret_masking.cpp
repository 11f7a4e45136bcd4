#include "data/secret_masking.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "data/private_key_masking.hpp"
#include "data/secret_names.hpp"

namespace zv::data {

namespace {

// Every pass is one left-to-right scan. Where a scan looks ahead (the closing quote of a name,
// the field after a separator), it looks at text it then passes over, or at most a fixed
// number of bytes, so each byte is looked at a bounded number of times: any line (the page
// sends them uncapped) costs time in proportion to its length.

constexpr size_t npos = std::string_view::npos;

bool is_line_break(char c) {
  return c == '\n' || c == '\r';
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || is_line_break(c);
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

bool is_backslash(char c) {
  return c == '\\';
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

size_t line_breaks_in(std::string_view text, size_t from, size_t to) {
  return static_cast<size_t>(std::count_if(text.begin() + static_cast<long>(from),
                                           text.begin() + static_cast<long>(to), is_line_break));
}

// The lines a secret's search ran over: from the line it began on to the line the secret ends on.
struct LineSpan {
  size_t first = 0;
  size_t last = 0;
};

// What one pass over a text that more text follows tells of where its masking may still change.
// A search for a value (after a name, or a scheme like "Bearer") passes over blank lines, so one
// that ran to the text's end may find the value in what follows; and a secret found across line
// breaks ties the lines its search ran over, so none of them is final before the last one is.
class OpenEnd {
 public:
  explicit OpenEnd(std::string_view text) : text_(text) {}

  // The search that began at `from` found a secret that ends at `end`.
  void found(size_t from, size_t end) {
    if (text_.substr(from, end - from).find_first_of("\r\n") != npos) spans_.push_back({from, end});
  }
  // The search that began at `from` ran to the text's end.
  void ran_out(size_t from) { open_from_ = std::min(open_from_, from); }

  // The line of the first search that ran to the end; npos when none did.
  size_t open_line() const {
    return open_from_ == npos ? npos : line_breaks_in(text_, 0, open_from_);
  }
  // The lines each secret found across line breaks ties.
  void add_line_spans(std::vector<LineSpan>& out) const {
    size_t at = 0;
    size_t line = 0;
    for (const Span& span : spans_) {  // in the text's order, none overlapping
      line += line_breaks_in(text_, at, span.start);
      const size_t first = line;
      line += line_breaks_in(text_, span.start, span.end);
      at = span.end;
      out.push_back({first, line});
    }
  }

 private:
  std::string_view text_;
  std::vector<Span> spans_;
  size_t open_from_ = npos;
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

// "Bearer <token>" anywhere, whatever separates the two: the token becomes "***".
std::string mask_bearer_tokens(std::string_view in, OpenEnd* open) {
  auto find = [open](std::string_view text, size_t at) -> std::optional<Hit> {
    if (!starts_with_icase(text, at, "bearer")) return std::nullopt;
    size_t token = skip_scheme_separator(text, at + 6, true);
    if (token == text.size()) {
      if (open) open->ran_out(at);
      return std::nullopt;
    }
    // Only a separator after the word makes a token: "bearerbearer..." must not scan ahead.
    size_t end = token > at + 6 ? skip(text, token, is_bearer_char) : token;
    if (end == token) return std::nullopt;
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

// Whether an unquoted value is only a sign that the value follows on the next line: an
// authorization scheme ("Authorization: Basic", the credential below), a YAML block scalar's
// indicator ("api_key: |", "token: >-") or a shell's line continuation ("KEY=\\").
bool announces_next_line(std::string_view in, size_t start, size_t end, NameKind kind) {
  if (end - start == 1 && in[start] == '\\') return true;
  static constexpr std::array<std::string_view, 20> kSchemes = {
      "basic", "bearer",       "digest", "token",     "negotiate",        "ntlm",         "apikey",
      "key",   "jwt",          "oauth",  "hoba",      "mutual",           "dpop",         "gnap",
      "vapid", "privatetoken", "hawk",   "concealed", "aws4-hmac-sha256", "scram-sha-256"};
  if (in[start] == '|' || in[start] == '>') {
    return end - start == 1 || ends_block_indicator(in.substr(start + 1, end - start - 1));
  }
  return kind.scheme && std::any_of(kSchemes.begin(), kSchemes.end(), [&](std::string_view w) {
           return is_word_icase(in, start, end, w);
         });
}

// Whether a field whose secret value stands on a later line starts at `at`: nothing but blanks
// follow its separator on its line, or a sign that announces the value below ("password=",
// "Authorization: Basic").
bool secret_field_waits_at(std::string_view in, size_t at, std::string& scratch) {
  if (size_t q = take_quote(in, at); q != npos) at = q;
  size_t name_end = scan_name(in, at, scratch);
  const NameKind kind = classify_name(scratch);
  if (name_end == at || !kind.secret) return false;
  size_t value = field_value_start(in, name_end);
  if (value == npos) return false;
  if (value == in.size() || in.substr(name_end, value - name_end).find_first_of("\r\n") != npos) {
    return true;
  }
  // No sign is longer than this: a longer word is not looked at further.
  constexpr size_t kLongestSign = 20;
  size_t word_end = value;
  while (word_end < in.size() && word_end - value <= kLongestSign && !is_space(in[word_end])) {
    ++word_end;
  }
  const size_t after = skip_blanks(in, word_end, false);
  return (after == in.size() || is_line_break(in[after])) &&
         announces_next_line(in, value, word_end, kind);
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

// The value that starts at `at`: quoted up to its closing quote, else as `unquoted_value_end`
// finds it.
Span value_at(std::string_view in, size_t at, NameKind kind, std::string& scratch) {
  Quote quote;
  if (size_t q = take_quote(in, at, &quote); q != npos) return {q, quoted_value_end(in, q, quote)};
  return {at, unquoted_value_end(in, at, kind.whole_line, scratch)};
}

// The value of a field whose name ends at `name_end`, on the name's line or the next one that
// holds more than blanks. `ran_out`: the search for it reached the text's end.
std::optional<Span> field_value(std::string_view in, size_t name_end, NameKind kind,
                                std::string& scratch, bool& ran_out) {
  size_t at = field_value_start(in, name_end);
  ran_out = at == in.size();
  if (at == npos || ran_out) return std::nullopt;
  Span value = value_at(in, at, kind, scratch);
  if (value.end == value.start) return std::nullopt;
  const size_t after = skip_blanks(in, value.end, false);
  if ((after == in.size() || is_line_break(in[after])) &&
      announces_next_line(in, value.start, value.end, kind)) {
    at = skip_blanks(in, after, true);
    ran_out = at == in.size();
    if (ran_out) return std::nullopt;
    value = value_at(in, at, kind, scratch);
    return value.end == value.start ? std::nullopt : std::optional<Span>(value);
  }
  if (kind.scheme) value.start = credential_start(in, value.start, value.end);
  return value;
}

// The value of a command-line option ("--password value"): a quoted text or one word after
// blanks. What starts with "-" is the next option.
std::optional<Span> option_value(std::string_view in, size_t name_end) {
  size_t at = skip_blanks(in, name_end, false);
  if (at == name_end || at == in.size() || in[at] == '-' || is_line_break(in[at])) {
    return std::nullopt;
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

// `name = value`, `"name": "value"`, `\"name\":\"value\"`, `name: two words`,
// `--name value`: the whole value becomes "***". `open`: as for mask_hits.
std::string mask_secret_fields(std::string_view in, OpenEnd* open) {
  std::string out;
  out.reserve(in.size());
  std::string name;
  std::string scratch;
  size_t i = 0;
  while (i < in.size()) {
    size_t name_end = scan_name(in, i, name);
    if (name_end == i) {
      // ASCII punctuation and blanks start no name: passed over a run at a time.
      size_t next = next_scan_start(in, i);
      while (next < in.size() && starts_no_name(in[next])) ++next;
      out.append(in.substr(i, next - i));
      i = next;
      continue;
    }
    if (NameKind kind = classify_name(name); kind.secret) {
      bool ran_out = false;
      std::optional<Span> value = field_value(in, name_end, kind, scratch, ran_out);
      if (!value && in.substr(i, 2) == "--") value = option_value(in, name_end);
      if (value && value->end > value->start) {
        if (open) open->found(i, value->end);
        out.append(in.substr(i, value->start - i)).append("***");
        i = value->end;
        continue;
      }
      if (ran_out && open) open->ran_out(i);
    }
    out.append(in.substr(i, name_end - i));
    i = name_end;
  }
  return out;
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

// The first line whose masking may still change, as the passes over a text that goes on tell
// it; npos when every line is final.
size_t held_line(const OpenEnd& bearer, const OpenEnd& fields) {
  size_t held = std::min(bearer.open_line(), fields.open_line());
  if (held == npos) return npos;
  // A tie that reaches the held line from before holds the line it begins on too.
  std::vector<LineSpan> spans;
  bearer.add_line_spans(spans);
  fields.add_line_spans(spans);
  std::sort(spans.begin(), spans.end(),
            [](const LineSpan& a, const LineSpan& b) { return a.last > b.last; });
  for (const LineSpan& span : spans) {
    if (span.last < held) break;
    held = std::min(held, span.first);
  }
  return held;
}

// Every pass keeps each line break where it was and masks within lines (a value is found across
// blank lines, but never holds a line break), so the n-th line of one pass's text is the n-th
// line of the next's: where the passes may still change a line is told by its number.
std::string mask_text(std::string_view text, bool& in_private_key, Settled* settled) {
  std::string keys_masked = mask_private_keys(text, in_private_key);
  std::optional<OpenEnd> bearer_end;
  if (settled) bearer_end.emplace(keys_masked);
  std::string bearer_masked = mask_bearer_tokens(keys_masked, settled ? &*bearer_end : nullptr);
  std::string urls_masked = mask_url_userinfo(bearer_masked);
  std::optional<OpenEnd> field_end;
  if (settled) field_end.emplace(urls_masked);
  std::string masked =
      mask_token_prefixes(mask_secret_fields(urls_masked, settled ? &*field_end : nullptr));
  if (settled) {
    const size_t held = held_line(*bearer_end, *field_end);
    *settled = held == npos
                   ? Settled{text.size(), masked.size()}
                   : Settled{after_line_breaks(text, held), after_line_breaks(masked, held)};
  }
  return masked;
}

}  // namespace

std::string redact_secrets(std::string_view line) {
  bool in_private_key = false;
  return mask_text(line, in_private_key, nullptr);
}

std::string redact_secrets(std::string_view piece, bool& in_private_key) {
  return mask_text(piece, in_private_key, nullptr);
}

std::string redact_secrets(std::string_view piece, bool& in_private_key, Settled& settled) {
  return mask_text(piece, in_private_key, &settled);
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
      (announces_next_line(text, first, last + 1, NameKind{.secret = true, .scheme = true}) ||
       ends_block_indicator(line))) {
    return true;
  }
  bool in_private_key = false;
  Settled settled;
  mask_text(line, in_private_key, &settled);
  return settled.text < line.size();
}

}  // namespace zv::data
