#include "data/masking/open_end.hpp"

#include <algorithm>

#include "data/masking/value_lines.hpp"

namespace zv::data {

namespace {

constexpr size_t npos = std::string_view::npos;

size_t line_breaks_in(std::string_view text, size_t from, size_t to) {
  return static_cast<size_t>(std::count_if(text.begin() + static_cast<long>(from),
                                           text.begin() + static_cast<long>(to), is_line_break));
}

}  // namespace

void OpenEnd::found(size_t from, size_t end) {
  if (text_.substr(from, end - from).find_first_of("\r\n") != npos) spans_.push_back({from, end});
}

void OpenEnd::ran_out(size_t from, std::string head) {
  open_from_ = std::min(open_from_, from);
  head_ = std::move(head);
}

size_t OpenEnd::open_line() const {
  return open_from_ == npos ? npos : line_breaks_in(text_, 0, open_from_);
}

void OpenEnd::add_line_spans(std::vector<LineSpan>& out) const {
  // Mostly in the text's order; a span that ties an entry to its value holds others.
  std::vector<Span> spans = spans_;
  std::stable_sort(spans.begin(), spans.end(),
                   [](const Span& a, const Span& b) { return a.start < b.start; });
  size_t at = 0;
  size_t line = 0;
  for (const Span& span : spans) {
    line += line_breaks_in(text_, at, span.start);
    at = span.start;
    out.push_back({line, line + line_breaks_in(text_, span.start, span.end)});
  }
}

size_t held_line(std::initializer_list<const OpenEnd*> passes) {
  size_t held = npos;
  for (const OpenEnd* pass : passes) held = std::min(held, pass->open_line());
  if (held == npos) return npos;
  // A tie that reaches the held line from before holds the line it begins on too.
  std::vector<LineSpan> spans;
  for (const OpenEnd* pass : passes) pass->add_line_spans(spans);
  std::sort(spans.begin(), spans.end(),
            [](const LineSpan& a, const LineSpan& b) { return a.last > b.last; });
  for (const LineSpan& span : spans) {
    if (span.last < held) break;
    held = std::min(held, span.first);
  }
  return held;
}

}  // namespace zv::data
