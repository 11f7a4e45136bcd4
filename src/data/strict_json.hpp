#pragma once

#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace zv::data {

// Parses like `parse_json`, but an object that names a key twice is an error (a typed reader
// would refuse it too).
inline Result<Json> parse_json_strict(std::string_view text) {
  return parse_json(text, {.unique_keys = true});
}

}  // namespace zv::data
