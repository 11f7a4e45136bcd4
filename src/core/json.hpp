#pragma once
// One JSON type everywhere: insertion order is kept, so results list their keys as built.

#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"

namespace zv {

using Json = nlohmann::ordered_json;

// Pretty form used for every file the application writes.
inline std::string to_pretty(const Json& j) {
  return j.dump(2);
}

// Parses text after trimming surrounding white space; the error is the parser's message.
Result<Json> parse_json(std::string_view text);

}  // namespace zv
