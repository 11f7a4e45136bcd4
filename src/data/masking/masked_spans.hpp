#pragma once
// The one way a pass writes what it found: each secret's place in a text becomes "***"; and the
// way back, from a masked text to the places it hid.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::data {

using Spans = std::vector<std::pair<size_t, size_t>>;

// `text` with each of `spans` ([start, end), in order, none reaching into the next) written as
// "***".
std::string with_spans_masked(std::string_view text, const Spans& spans);

// The spans of `text` that `masked` (`text` with some ranges written as "***") hid: its kept
// parts found in order, the first at the text's start and the last at its end, each as early as
// it can stand. Where a kept part could stand in more than one place, the spans found mask the
// text to `masked` all the same. Time in proportion to the two lengths.
Spans hidden_spans(std::string_view text, std::string_view masked);

}  // namespace zv::data
