/*
 * Percent-decodes text in one pass: each "%" followed by two hex digits becomes the byte they
 * give, and any other "%" is either copied as written or, in strict mode, makes the whole text
 * fail. Both public functions share the one decoder.
 */
#include "platform/percent_decoding.hpp"

namespace zv::platform {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes; an escape that is malformed is kept as written, or fails the whole text when
// `strict`.
std::optional<std::string> decode(std::string_view text, bool strict) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      // An escape needs two characters after the "%": for "a%4" the size check fails at the "%",
      // so both digits count as missing.
      int hi = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
      if (strict) return std::nullopt;
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

std::optional<std::string> percent_decode_strict(std::string_view text) {
  return decode(text, true);
}

std::string percent_decode_lenient(std::string_view text) {
  // Without strict the decoder never returns none, so this dereference holds.
  return *decode(text, false);
}

}  // namespace zv::platform
