#include "data/masking/masked_spans.hpp"

namespace zv::data {

std::string with_spans_masked(std::string_view text,
                              const std::vector<std::pair<size_t, size_t>>& spans) {
  if (spans.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (const auto& [start, end] : spans) {
    out.append(text.substr(copied, start - copied)).append("***");
    copied = end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace zv::data
