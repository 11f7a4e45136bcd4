#include "data/masking/url_path_tokens.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "data/masking/masked_spans.hpp"

namespace zv::data {

namespace {

constexpr size_t npos = std::string_view::npos;

// A bot's id is a number of this many digits at least, its secret this many characters.
constexpr size_t kMinBotIdDigits = 6;
constexpr size_t kMaxBotIdDigits = 16;
constexpr size_t kMinBotSecretChars = 30;
// A webhook's path after its hook segment is a token when it holds a digit or a capital, or is
// this long: a route of the service's own ("/webhook/feishu") is not.
constexpr size_t kMinHookTokenChars = 16;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_alnum(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_token_char(char c) {
  return is_alnum(c) || c == '_' || c == '-';
}

bool lower_equals(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (size_t k = 0; k < text.size(); ++k) {
    const char c = text[k] >= 'A' && text[k] <= 'Z' ? static_cast<char>(text[k] + 32) : text[k];
    if (c != lower_word[k]) return false;
  }
  return true;
}

// A part of the text to mask: [start, end).
struct Span {
  size_t start = 0;
  size_t end = 0;
};

// The ":" at `at` as it stands: alone, or URL-encoded ("%3A"); its length, 0 where none is.
size_t colon_at(std::string_view in, size_t at) {
  if (in[at] == ':') return 1;
  if (in[at] == '%' && at + 2 < in.size() && in[at + 1] == '3' &&
      (in[at + 2] == 'A' || in[at + 2] == 'a')) {
    return 3;
  }
  return 0;
}

// "<digits>:<token>" around the ":" at `colon` (`colon_length` long), the digits after a word's
// start or after "bot".
std::optional<Span> bot_token_at(std::string_view in, size_t colon, size_t colon_length) {
  size_t start = colon;
  while (start > 0 && colon - start <= kMaxBotIdDigits && is_digit(in[start - 1])) --start;
  if (colon - start < kMinBotIdDigits || colon - start > kMaxBotIdDigits) return std::nullopt;
  const bool after_bot = start >= 3 && lower_equals(in.substr(start - 3, 3), "bot") &&
                         (start == 3 || !is_alnum(in[start - 4]));
  if (!after_bot && start > 0 && is_token_char(in[start - 1])) return std::nullopt;
  size_t end = colon + colon_length;
  while (end < in.size() && is_token_char(in[end])) ++end;
  if (end - colon - colon_length < kMinBotSecretChars) return std::nullopt;
  return Span{start, end};
}

// A path's separator at `at`: "/" or "\/"; its length, 0 where none is.
size_t separator_at(std::string_view in, size_t at) {
  if (at < in.size() && in[at] == '/') return 1;
  if (at + 1 < in.size() && in[at] == '\\' && in[at + 1] == '/') return 2;
  return 0;
}

// What may stand in a URL's host or a path's segment.
bool is_path_char(char c) {
  return static_cast<unsigned char>(c) > ' ' && c != '/' && c != '\\' && c != '?' && c != '#' &&
         c != '"' && c != '\'' && c != '<' && c != '>' && c != '`' && c != ')' && c != ']' &&
         c != '}' && c != ',' && c != ';';
}

bool is_hook_word(std::string_view word) {
  static constexpr std::array<std::string_view, 5> kHooks = {"hook", "hooks", "webhook", "webhooks",
                                                             "webhookb2"};
  for (std::string_view hook : kHooks) {
    if (lower_equals(word, hook)) return true;
  }
  return false;
}

bool looks_like_token(std::string_view path) {
  if (path.size() >= kMinHookTokenChars) return true;
  for (char c : path) {
    if (is_digit(c) || (c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

// The token path of the webhook URL whose host starts at `host`: after a segment named as a hook,
// or after the first segment on a host named so ("hooks.example.com/services/…"), to the path's
// end. `end` receives where the URL's path ends.
std::optional<Span> hook_path(std::string_view in, size_t host, size_t& end) {
  size_t at = host;
  while (at < in.size() && is_path_char(in[at])) ++at;
  const std::string_view host_name = in.substr(host, at - host);
  const size_t dot = host_name.find('.');
  const bool hook_host = dot != npos && is_hook_word(host_name.substr(0, dot));
  size_t token = npos;
  bool token_next = false;
  for (size_t index = 0, n; (n = separator_at(in, at)) > 0; ++index) {
    const size_t segment = at + n;
    at = segment;
    while (at < in.size() && is_path_char(in[at])) ++at;
    if (token == npos && token_next) token = segment;
    token_next = is_hook_word(in.substr(segment, at - segment)) || (index == 0 && hook_host);
  }
  end = at;
  if (token == npos || token >= at || !looks_like_token(in.substr(token, at - token))) {
    return std::nullopt;
  }
  return Span{token, at};
}

}  // namespace

std::string mask_url_path_tokens(std::string_view in) {
  std::vector<Span> spans;
  size_t url_end = 0;
  for (size_t at = 0; at < in.size(); ++at) {
    const size_t colon = colon_at(in, at);
    if (colon == 0) continue;
    if (auto token = bot_token_at(in, at, colon)) {
      spans.push_back(*token);
      at = token->end - 1;
      continue;
    }
    if (colon > 1) continue;
    // A URL's path is looked at once, whatever "://" stands in it.
    const size_t slash = separator_at(in, at + 1);
    if (at < url_end || slash == 0 || separator_at(in, at + 1 + slash) != slash) continue;
    if (auto path = hook_path(in, at + 1 + 2 * slash, url_end)) spans.push_back(*path);
  }
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.start < b.start; });
  // A bot's token inside a webhook's token path is hidden with it.
  std::vector<std::pair<size_t, size_t>> merged;
  for (const Span& span : spans) {
    if (!merged.empty() && span.start < merged.back().second) {
      merged.back().second = std::max(merged.back().second, span.end);
    } else {
      merged.emplace_back(span.start, span.end);
    }
  }
  return with_spans_masked(in, merged);
}

}  // namespace zv::data
