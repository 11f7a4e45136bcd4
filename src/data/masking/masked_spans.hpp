#pragma once
// The one way a pass writes what it found: each secret's place in a text becomes "***".

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::data {

// `text` with each of `spans` ([start, end), in order, none reaching into the next) written as
// "***".
std::string with_spans_masked(std::string_view text,
                              const std::vector<std::pair<size_t, size_t>>& spans);

}  // namespace zv::data
