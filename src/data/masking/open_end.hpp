#pragma once
// What one masking pass over a text that more text follows tells of where its masking may still
// change. A search for a value passes over blank lines, and a value may go on over several lines
// (a YAML block, a list, a continued shell line, a command's continued lines), so one that ran to
// the text's end may go on in what follows; and a secret found across line breaks ties the lines
// its search ran over, so none of them is final before the last one is.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zv::data {

// The lines a secret's search ran over: from the line it began on to the line the secret ends on.
struct LineSpan {
  size_t first = 0;
  size_t last = 0;
};

class OpenEnd {
 public:
  explicit OpenEnd(std::string_view text) : text_(text) {}

  // The search that began at `from` found a secret that ends at `end`.
  void found(size_t from, size_t end);
  // The search that began at `from` ran to the text's end. `head`: a short text that ends with a
  // line break and puts the masker where this search stands at the text's last line break: the
  // next line, put after it, is masked as it would be here.
  void ran_out(size_t from, std::string head);

  // The line of the first search that ran to the end; npos when none did.
  size_t open_line() const;
  // The head of the last search that ran to the end; empty when none did.
  const std::string& head() const { return head_; }
  // The lines each secret found across line breaks ties.
  void add_line_spans(std::vector<LineSpan>& out) const;

 private:
  struct Span {
    size_t start = 0;
    size_t end = 0;
  };
  std::string_view text_;
  std::vector<Span> spans_;
  size_t open_from_ = std::string_view::npos;
  std::string head_;
};

// The first line whose masking may still change, as the passes over a text that goes on tell
// it; npos when every line is final.
size_t held_line(std::initializer_list<const OpenEnd*> passes);

}  // namespace zv::data
