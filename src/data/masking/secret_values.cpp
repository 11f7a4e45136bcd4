#include "data/masking/secret_values.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "core/base64.hpp"
#include "core/http_client.hpp"
#include "core/utf8.hpp"
#include "data/masking/masked_spans.hpp"

namespace zv::data {

namespace {

// Of a value's base64 text, a middle shorter than this could stand for anything.
constexpr size_t kMinEncodedChars = 8;

constexpr size_t npos = std::string_view::npos;

size_t char_count(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// A "\u" escape's four hex digits, in small letters as JSON writers print them.
void append_hex4(std::string& out, unsigned value) {
  for (int shift = 12; shift >= 0; shift -= 4) out += "0123456789abcdef"[(value >> shift) & 15];
}

// The code point of the UTF-8 character at `at` and its length (one byte for an invalid one).
std::pair<char32_t, size_t> char_at(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length == 1 || at + length > text.size()) return {lead, 1};
  char32_t cp = lead & (0x7Fu >> length);
  for (size_t k = 1; k < length; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  return {cp, length};
}

// The value as a JSON string's content: `slash` writes "/" as "\/", `ascii` writes every other
// character as "\u" escapes (surrogate pairs beyond the first plane).
std::string json_escaped(std::string_view value, bool slash, bool ascii) {
  std::string out;
  for (size_t at = 0; at < value.size();) {
    const auto [cp, length] = char_at(value, at);
    const std::string_view written = value.substr(at, length);
    at += length;
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '/' && slash) {
      out += "\\/";
    } else if (cp == '\n' || cp == '\r' || cp == '\t' || cp == '\b' || cp == '\f') {
      out += cp == '\n'   ? "\\n"
             : cp == '\r' ? "\\r"
             : cp == '\t' ? "\\t"
             : cp == '\b' ? "\\b"
                          : "\\f";
    } else if (cp < 0x20 || (ascii && cp >= 0x80)) {
      auto unit = [&](unsigned u) {
        out += "\\u";
        append_hex4(out, u);
      };
      if (cp >= 0x10000) {
        unit(0xD800 + ((cp - 0x10000) >> 10));
        unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        unit(cp);
      }
    } else {
      out.append(written);
    }
  }
  return out;
}

// The value percent-encoded: every byte but the unreserved ones (and "/" with `keep_slash`), a
// blank as "+" with `plus`.
std::string url_encoded(std::string_view value, bool lower, bool keep_slash, bool plus) {
  const std::string encoded = url_encode_component(value);
  std::string out;
  for (size_t at = 0; at < encoded.size(); ++at) {
    if (encoded[at] != '%') {
      out += encoded[at];
      continue;
    }
    const std::string_view hex = std::string_view(encoded).substr(at + 1, 2);
    at += 2;
    if (keep_slash && hex == "2F") {
      out += '/';
    } else if (plus && hex == "20") {
      out += '+';
    } else {
      out += '%';
      for (char c : hex) out += lower && c >= 'A' && c <= 'F' ? static_cast<char>(c + 32) : c;
    }
  }
  return out;
}

// What stays the same of the value's base64 text wherever it stands in the encoded bytes (alone,
// or inside "user:secret"): its whole groups of three bytes at each of the three alignments, in
// the standard and the URL alphabet.
template <typename Add>
void add_base64_middles(std::string_view value, Add add) {
  for (size_t shift = 0; shift < 3; ++shift) {
    std::string aligned(shift, '\0');
    aligned.append(value);
    const size_t begin = shift ? 3 : 0;
    const size_t end = aligned.size() / 3 * 3;
    if (end <= begin) continue;
    std::string text = base64_encode(std::string_view(aligned).substr(begin, end - begin));
    if (text.size() < kMinEncodedChars) continue;
    add(text);
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    add(text);
  }
}

// Every form of one value that is looked for, each handed to `add` (a form may come twice).
template <typename Add>
void add_forms(std::string_view value, Add add) {
  add(value);
  for (bool slash : {false, true}) {
    for (bool ascii : {false, true}) {
      const std::string once = json_escaped(value, slash, ascii);
      add(once);
      // A JSON text quoted in another JSON text.
      add(json_escaped(once, slash, ascii));
    }
  }
  for (bool lower : {false, true}) add(url_encoded(value, lower, false, false));
  add(url_encoded(value, false, true, false));
  add(url_encoded(value, false, false, true));
  add_base64_middles(value, add);
}

}  // namespace

bool long_enough_to_mask(std::string_view value) {
  return char_count(value) >= kMinSecretValueChars;
}

// Finds every form at once (Aho-Corasick): the automaton's states are the trie of the forms,
// each with the state of its longest proper suffix that is also in the trie. The trie is built a
// depth at a time: the forms that reach a state are grouped by their next byte, and each group
// becomes a child, so that a state's children lie side by side in byte order (a step looks among
// them by halves) and the states lie in the order of their depth (a state's suffix link, to a
// state less deep, is known as it is made). Building takes time in proportion to the forms'
// total length, and a scan in proportion to the text's.
class SecretValues::Matcher {
 public:
  // Keeps a form to build from (`build` makes the automaton).
  void add(std::string_view form) {
    if (form.empty()) return;
    forms_.push_back({text_.size(), form.size(), 0});
    text_.append(form);
  }

  void build() {
    // A state for each byte of the forms at most: reserved, not yet used.
    for (auto* states : {&fail_, &longest_, &first_}) states->reserve(text_.size() + 2);
    byte_.reserve(text_.size() + 1);
    // Read past a form's end as blanks, 8 bytes at a time.
    text_.append(8, '\0');
    new_state(0, 0, 0);
    level_starts_.push_back(0);
    std::vector<Group> level = {{0, 0, forms_.size()}};
    for (size_t depth = 0; !level.empty(); ++depth) {
      level_starts_.push_back(static_cast<uint32_t>(byte_.size()));
      std::vector<Group> next;
      for (const Group& group : level) add_children(group, depth, next);
      level = std::move(next);
    }
    // The states with no children yet, and the end of the last one's.
    while (first_.size() <= byte_.size()) first_.push_back(static_cast<uint32_t>(byte_.size()));
    for (uint32_t k = first_[0]; k < first_[1]; ++k) root_[byte_[k]] = k;
    built_ = true;
    // The forms were only needed to build.
    std::string().swap(text_);
    std::vector<Form>().swap(forms_);
  }

  Spans spans(std::string_view text, uint64_t& steps) const {
    Spans spans;
    uint32_t state = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      state = step(state, static_cast<unsigned char>(text[i]), steps);
      const size_t longest = longest_[state];
      if (longest == 0) continue;
      // Every span this match reaches into or touches becomes part of it.
      size_t start = i + 1 - longest;
      while (!spans.empty() && start <= spans.back().second) {
        start = std::min(start, spans.back().first);
        spans.pop_back();
      }
      spans.emplace_back(start, i + 1);
    }
    return spans;
  }

  size_t open_match_start(std::string_view text) const {
    uint64_t steps = 0;
    uint32_t state = 0;
    for (char c : text) state = step(state, static_cast<unsigned char>(c), steps);
    // States are numbered a depth after another.
    const auto depth =
        static_cast<size_t>(std::upper_bound(level_starts_.begin(), level_starts_.end(), state) -
                            level_starts_.begin() - 1);
    return text.size() - depth;
  }

  uint64_t build_steps() const { return build_steps_; }

 private:
  // A form to build from, with the bytes it holds from where the build has come to (read from
  // text_ eight at a time, so that a form is looked up there once in eight depths).
  struct Form {
    size_t at;  // in text_
    size_t length;
    uint64_t next_bytes;
  };
  // The forms that reach a state and go on below it: forms_[lo, hi).
  struct Group {
    uint32_t state;
    size_t lo;
    size_t hi;
  };

  uint32_t new_state(unsigned char byte, uint32_t fail, uint32_t longest) {
    byte_.push_back(byte);
    fail_.push_back(fail);
    longest_.push_back(longest);
    return static_cast<uint32_t>(byte_.size() - 1);
  }

  // The children of a group's state: its forms sorted by their byte at `depth` (by counting in a
  // large group), each run of one byte a child. States are made in order, so the children of
  // the states before it (which have none, where no group led there) start where its start.
  void add_children(const Group& group, size_t depth, std::vector<Group>& next) {
    const auto begin = forms_.begin() + static_cast<ptrdiff_t>(group.lo);
    const auto end = forms_.begin() + static_cast<ptrdiff_t>(group.hi);
    if (depth % 8 == 0) {
      for (auto form = begin; form != end; ++form) {
        std::memcpy(&form->next_bytes, text_.data() + form->at + depth, 8);
      }
    }
    const unsigned shift = static_cast<unsigned>(depth % 8) * 8;
    auto byte_of = [shift](const Form& form) {
      return static_cast<unsigned char>(form.next_bytes >> shift);
    };
    const size_t size = group.hi - group.lo;
    build_steps_ += size;
    if (size > 256) {
      build_steps_ += 256;
      std::array<size_t, 257> at{};
      for (auto form = begin; form != end; ++form) ++at[byte_of(*form) + 1];
      for (size_t b = 1; b < at.size(); ++b) at[b] += at[b - 1];
      std::vector<Form> sorted(size);
      for (auto form = begin; form != end; ++form) sorted[at[byte_of(*form)]++] = *form;
      std::copy(sorted.begin(), sorted.end(), begin);
    } else if (size > 1) {
      std::sort(begin, end, [&](const Form& a, const Form& b) { return byte_of(a) < byte_of(b); });
    }
    while (first_.size() <= group.state) first_.push_back(static_cast<uint32_t>(byte_.size()));
    const uint32_t parent_fail = fail_[group.state];
    for (size_t lo = group.lo; lo < group.hi;) {
      const unsigned char c = byte_of(forms_[lo]);
      size_t hi = lo + 1;
      while (hi < group.hi && byte_of(forms_[hi]) == c) ++hi;
      // The forms that end here go first; the others reach further.
      const auto reach_on = std::partition(
          forms_.begin() + static_cast<ptrdiff_t>(lo), forms_.begin() + static_cast<ptrdiff_t>(hi),
          [&](const Form& form) { return form.length == depth + 1; });
      const auto on = static_cast<size_t>(reach_on - forms_.begin());
      const uint32_t fail = group.state == 0 ? 0 : step(parent_fail, c, build_steps_);
      const uint32_t own = on > lo ? static_cast<uint32_t>(depth + 1) : 0;
      const uint32_t state = new_state(c, fail, std::max(own, longest_[fail]));
      if (on < hi) next.push_back({state, on, hi});
      lo = hi;
    }
  }

  // The state after `c` from `state`, falling back along the suffix links.
  uint32_t step(uint32_t state, unsigned char c, uint64_t& steps) const {
    for (;;) {
      ++steps;
      if (state == 0) return built_ ? root_[c] : child(0, c);
      if (const uint32_t next = child(state, c); next != 0) return next;
      state = fail_[state];
    }
  }

  // The child of `state` by `c`, looked for by halves among its children; 0 when there is none.
  uint32_t child(uint32_t state, unsigned char c) const {
    // A state whose children are still to come has none yet.
    if (state + 1 >= first_.size()) return 0;
    const uint32_t end = first_[state + 1];
    uint32_t lo = first_[state];
    uint32_t hi = end;
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (byte_[mid] < c) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo < end && byte_[lo] == c ? lo : 0;
  }

  // What is built from.
  std::string text_;
  std::vector<Form> forms_;
  // The states, a depth after another: each one's byte, suffix link, longest form that ends
  // there (itself or through its suffix links), and the first of its children, which lie side
  // by side in byte order up to the next state's first.
  std::vector<unsigned char> byte_;
  std::vector<uint32_t> fail_;
  std::vector<uint32_t> longest_;
  std::vector<uint32_t> first_;
  std::vector<uint32_t> level_starts_;  // the first state of each depth
  std::array<uint32_t, 256> root_{};    // the root's children by their byte, once built
  bool built_ = false;
  uint64_t build_steps_ = 0;
};

SecretValues::SecretValues(const std::vector<std::string>& values) {
  auto matcher = std::make_shared<Matcher>();
  bool any = false;
  std::vector<std::string> forms;
  auto add = [&](std::string_view value) {
    // Blanks alone are no secret, however many.
    if (!long_enough_to_mask(value) || value.find_first_not_of(" \t\r\n\v\f") == npos) return;
    any = true;
    // A form is often the same as another of the value (no character to escape): kept once. A
    // form over several lines is looked for line by line (masking keeps every line break).
    forms.clear();
    add_forms(value, [&](std::string_view form) {
      if (form.find_first_of("\r\n") == npos &&
          std::find(forms.begin(), forms.end(), form) == forms.end()) {
        forms.emplace_back(form);
      }
    });
    for (const std::string& form : forms) matcher->add(form);
  };
  for (const std::string& value : values) {
    add(value);
    if (value.find_first_of("\r\n") == std::string::npos) continue;
    // A program may print each line apart.
    for (size_t at = 0; at <= value.size();) {
      size_t end = value.find_first_of("\r\n", at);
      if (end == std::string::npos) end = value.size();
      add(std::string_view(value).substr(at, end - at));
      at = end + 1;
    }
  }
  if (!any) return;
  matcher->build();
  matcher_ = std::move(matcher);
}

Spans SecretValues::spans(std::string_view text, uint64_t* steps) const {
  uint64_t counted = 0;
  Spans found = matcher_ ? matcher_->spans(text, counted) : Spans();
  if (steps) *steps = counted;
  return found;
}

std::string SecretValues::mask(std::string_view text, uint64_t* steps) const {
  return with_spans_masked(text, spans(text, steps));
}

size_t SecretValues::open_match_start(std::string_view text) const {
  return matcher_ ? matcher_->open_match_start(text) : text.size();
}

uint64_t SecretValues::build_steps() const {
  return matcher_ ? matcher_->build_steps() : 0;
}

}  // namespace zv::data
