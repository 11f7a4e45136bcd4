#pragma once
// One JSON type everywhere: insertion order is kept, so results list their keys as built.
//
// Every JSON text from outside the program (backend replies, fetched documents, state and config
// files, page messages) is parsed with limits on size and nesting. The program then never holds
// a value deeper than the limit, so the recursive parts of the library (dump, copy, compare) stay
// within a small, fixed stack.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace zv {

using Json = nlohmann::ordered_json;

// Outside documents hold at most a few megabytes; the page's largest arguments (file contents)
// stay well below this.
inline constexpr size_t kMaxJsonBytes = 64u << 20;
// Real documents nest a handful of levels.
inline constexpr size_t kMaxJsonDepth = 512;

struct JsonLimits {
  size_t max_bytes = kMaxJsonBytes;
  size_t max_depth = kMaxJsonDepth;
  // An object that names a key twice is an error (a typed reader would refuse it too).
  bool unique_keys = false;
};

// Parses text (white space around it allowed); the error is the parser's message, or names the
// limit passed.
template <class J>
Result<J> parse_json_as(std::string_view text, const JsonLimits& limits = {});

inline Result<Json> parse_json(std::string_view text, const JsonLimits& limits = {}) {
  return parse_json_as<Json>(text, limits);
}

// The pretty form (two spaces) used for every file the application writes.
inline std::string to_pretty(const Json& value) {
  return value.dump(2);
}

// The same for a file that holds what the user or the page entered: refused when it would pass
// `max_bytes`, so a file its own reader would refuse is never written. Nothing larger than the
// limit is built in memory.
template <class J>
Result<std::string> to_pretty(const J& value, uint64_t max_bytes);

}  // namespace zv
