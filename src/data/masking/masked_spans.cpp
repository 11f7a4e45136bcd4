#include "data/masking/masked_spans.hpp"

namespace zv::data {

namespace {

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kMask = "***";

// The first place at or after `from` where `part` stands in `text` (Knuth-Morris-Pratt: each
// byte looked at a bounded number of times).
size_t find_from(std::string_view text, std::string_view part, size_t from) {
  if (part.empty()) return from <= text.size() ? from : npos;
  std::vector<size_t> border(part.size(), 0);
  for (size_t i = 1, k = 0; i < part.size(); ++i) {
    while (k > 0 && part[i] != part[k]) k = border[k - 1];
    if (part[i] == part[k]) ++k;
    border[i] = k;
  }
  for (size_t i = from, k = 0; i < text.size(); ++i) {
    while (k > 0 && text[i] != part[k]) k = border[k - 1];
    if (text[i] == part[k]) ++k;
    if (k == part.size()) return i + 1 - part.size();
  }
  return npos;
}

}  // namespace

std::string with_spans_masked(std::string_view text, const Spans& spans) {
  if (spans.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (const auto& [start, end] : spans) {
    out.append(text.substr(copied, start - copied)).append(kMask);
    copied = end;
  }
  out.append(text.substr(copied));
  return out;
}

Spans hidden_spans(std::string_view text, std::string_view masked) {
  Spans spans;
  size_t mask = masked.find(kMask);
  if (mask == npos || !text.starts_with(masked.substr(0, mask))) return spans;
  size_t at = mask;  // where the text's next hidden span starts
  for (;;) {
    const size_t from = mask + kMask.size();
    const size_t next = masked.find(kMask, from);
    const std::string_view kept = masked.substr(from, next == npos ? npos : next - from);
    // Each hidden span holds a byte at least; the last kept part ends the text.
    size_t found = npos;
    if (next == npos) {
      if (text.size() >= at + 1 + kept.size() && text.ends_with(kept)) {
        found = text.size() - kept.size();
      }
    } else {
      found = find_from(text, kept, at + 1);
    }
    if (found == npos) return spans;
    spans.emplace_back(at, found);
    if (next == npos) return spans;
    at = found + kept.size();
    mask = next;
  }
}

}  // namespace zv::data
