/*
 * Turns what a bridge run printed into what the page may see. Every text first passes
 * redact_secrets with the run's SecretValues, which run_secrets builds from the environment's
 * values plus the known list. shown_stream decodes a stream lossily, masks it, then keeps its
 * first and last 2000 characters around a named cut. shown_answer parses the answer as JSON, masks
 * every string outside the delivered top-level keys, and shortens problem fields to 300
 * characters. Masking always comes before cutting, so a cut never splits a secret before it is
 * masked.
 */
#include "bridge/shown_output.hpp"

#include <algorithm>

#include "core/json.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/masking/masking.hpp"

namespace zv::bridge {

namespace {

// Of a failed run's stream, this many characters of its start and as many of its end.
constexpr size_t kShownStreamEndChars = 2000;
// Of a problem's words in an answer, this many characters.
constexpr size_t kShownProblemChars = 300;

constexpr std::string_view kProblemFields[] = {"error", "detail", "message", "status"};

// `text` masked: the run's secrets by value, then every shape.
std::string masked(std::string_view text, const data::SecretValues& secrets) {
  return data::redact_secrets(text, secrets);
}

// The byte position after the first `chars` characters of valid UTF-8 `text` (its size when it
// holds fewer).
size_t after_chars(std::string_view text, size_t chars) {
  size_t at = 0;
  // Each step moves past one lead byte and its continuation bytes (10xxxxxx), so a two-byte "é"
  // counts as one character.
  for (; at < text.size() && chars > 0; --chars) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

size_t char_count(std::string_view text) {
  // Counts the bytes that are not continuation bytes, which for valid UTF-8 is the number of code
  // points.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

void mask_texts(Json& value, const data::SecretValues& secrets, std::string_view key) {
  if (value.is_object()) {
    // A string's key is its own member name. Array items get an empty key, so a string directly
    // inside an array is never cut, even under "error".
    for (auto& [name, item] : value.items()) mask_texts(item, secrets, name);
  } else if (value.is_array()) {
    for (Json& item : value) mask_texts(item, secrets, {});
  } else if (value.is_string()) {
    std::string shown = masked(value.get<std::string>(), secrets);
    if (std::find(std::begin(kProblemFields), std::end(kProblemFields), key) !=
        std::end(kProblemFields)) {
      const size_t end = after_chars(shown, kShownProblemChars);
      // A problem text longer than 300 characters keeps its first 300 and ends in "…"; one of 300
      // or fewer is left whole.
      if (end < shown.size()) shown.replace(end, std::string::npos, "…");
    }
    value = std::move(shown);
  }
}

}  // namespace

data::SecretValues run_secrets(const EnvPairs& env, const std::vector<std::string>& known) {
  std::vector<std::string> values = known;
  for (const auto& [name, value] : env) values.push_back(value);
  return data::SecretValues(values);
}

std::string shown_stream(std::string_view bytes, const data::SecretValues& secrets) {
  std::string shown = masked(utf8_lossy(bytes), secrets);
  const size_t chars = char_count(shown);
  // Example: 5000 characters give the first 2000, a note of 1000 characters cut, then the last
  // 2000 (tail starts after character 3000). 4000 or fewer are shown whole.
  if (chars <= 2 * kShownStreamEndChars) return shown;
  const size_t head = after_chars(shown, kShownStreamEndChars);
  const size_t tail = after_chars(shown, chars - kShownStreamEndChars);
  return shown.substr(0, head) + "\n…(" + std::to_string(chars - 2 * kShownStreamEndChars) +
         " characters cut)…\n" + shown.substr(tail);
}

std::string shown_answer(std::string_view text, const data::SecretValues& secrets,
                         const std::vector<std::string_view>& delivered) {
  auto parsed = parse_json(text);
  if (!parsed) return masked(text, secrets);
  Json& answer = *parsed;
  if (answer.is_object()) {
    for (auto& [name, item] : answer.items()) {
      // Only top-level keys listed in delivered are skipped; the same key deeper down is still
      // masked.
      if (std::find(delivered.begin(), delivered.end(), name) == delivered.end()) {
        mask_texts(item, secrets, name);
      }
    }
  } else {
    mask_texts(answer, secrets, {});
  }
  // Compact output with non-ASCII characters kept. Invalid UTF-8 left in a string is replaced
  // instead of throwing.
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace zv::bridge
