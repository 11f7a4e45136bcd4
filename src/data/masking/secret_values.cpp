#include "data/masking/secret_values.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <set>
#include <utility>

#include "core/base64.hpp"
#include "core/http_client.hpp"
#include "core/utf8.hpp"
#include "data/masking/masked_spans.hpp"

namespace zv::data {

namespace {

// Of a value's base64 text, a middle shorter than this could stand for anything.
constexpr size_t kMinEncodedChars = 8;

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
void add_base64_middles(std::string_view value, std::set<std::string>& forms) {
  for (size_t shift = 0; shift < 3; ++shift) {
    std::string aligned(shift, '\0');
    aligned.append(value);
    const size_t begin = shift ? 3 : 0;
    const size_t end = aligned.size() / 3 * 3;
    if (end <= begin) continue;
    std::string text = base64_encode(std::string_view(aligned).substr(begin, end - begin));
    if (text.size() < kMinEncodedChars) continue;
    forms.insert(text);
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    forms.insert(text);
  }
}

// Every form of one value that is looked for.
void add_forms(std::string_view value, std::set<std::string>& forms) {
  forms.emplace(value);
  for (bool slash : {false, true}) {
    for (bool ascii : {false, true}) {
      const std::string once = json_escaped(value, slash, ascii);
      forms.insert(once);
      // A JSON text quoted in another JSON text.
      forms.insert(json_escaped(once, slash, ascii));
    }
  }
  for (bool lower : {false, true}) forms.insert(url_encoded(value, lower, false, false));
  forms.insert(url_encoded(value, false, true, false));
  forms.insert(url_encoded(value, false, false, true));
  add_base64_middles(value, forms);
}

}  // namespace

bool long_enough_to_mask(std::string_view value) {
  return char_count(value) >= kMinSecretValueChars;
}

// Finds every form at once (Aho-Corasick): the automaton's states are the trie of the forms,
// each with the state of its longest proper suffix that is also in the trie.
class SecretValues::Matcher {
 public:
  explicit Matcher(const std::set<std::string>& patterns) {
    nodes_.emplace_back();
    for (const std::string& pattern : patterns) {
      int state = 0;
      for (char c : pattern) {
        int next = child(state, static_cast<unsigned char>(c));
        if (next < 0) {
          next = static_cast<int>(nodes_.size());
          nodes_[static_cast<size_t>(state)].next.emplace_back(static_cast<unsigned char>(c), next);
          nodes_.emplace_back();
        }
        state = next;
      }
      nodes_[static_cast<size_t>(state)].longest = pattern.size();
    }
    root_.fill(0);
    std::deque<int> queue;
    for (const auto& [c, next] : nodes_[0].next) {
      root_[c] = next;
      queue.push_back(next);
    }
    while (!queue.empty()) {
      const int state = queue.front();
      queue.pop_front();
      for (const auto& [c, next] : nodes_[static_cast<size_t>(state)].next) {
        Node& node = nodes_[static_cast<size_t>(next)];
        node.fail = step(nodes_[static_cast<size_t>(state)].fail, c);
        node.longest = std::max(node.longest, nodes_[static_cast<size_t>(node.fail)].longest);
        queue.push_back(next);
      }
    }
  }

  std::string mask(std::string_view text) const {
    std::vector<std::pair<size_t, size_t>> spans;
    int state = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      state = step(state, static_cast<unsigned char>(text[i]));
      const size_t longest = nodes_[static_cast<size_t>(state)].longest;
      if (longest == 0) continue;
      const size_t start = i + 1 - longest;
      if (!spans.empty() && start <= spans.back().second) {
        spans.back().first = std::min(spans.back().first, start);
        spans.back().second = i + 1;
      } else {
        spans.emplace_back(start, i + 1);
      }
    }
    return with_spans_masked(text, spans);
  }

 private:
  struct Node {
    std::vector<std::pair<unsigned char, int>> next;
    int fail = 0;
    size_t longest = 0;  // of the forms that end here
  };

  int child(int state, unsigned char c) const {
    for (const auto& [edge, next] : nodes_[static_cast<size_t>(state)].next) {
      if (edge == c) return next;
    }
    return -1;
  }

  int step(int state, unsigned char c) const {
    for (;;) {
      if (state == 0) return root_[c];
      if (const int next = child(state, c); next >= 0) return next;
      state = nodes_[static_cast<size_t>(state)].fail;
    }
  }

  std::vector<Node> nodes_;
  std::array<int, 256> root_{};
};

SecretValues::SecretValues(const std::vector<std::string>& values) {
  std::set<std::string> forms;
  for (const std::string& value : values) {
    for (size_t at = 0; at <= value.size();) {
      size_t end = value.find_first_of("\r\n", at);
      if (end == std::string::npos) end = value.size();
      const std::string_view line = std::string_view(value).substr(at, end - at);
      if (long_enough_to_mask(line) && line.size() <= kMaxSecretValueBytes) add_forms(line, forms);
      at = end + 1;
    }
  }
  if (!forms.empty()) matcher_ = std::make_shared<const Matcher>(forms);
}

std::string SecretValues::mask(std::string_view text) const {
  return matcher_ ? matcher_->mask(text) : std::string(text);
}

}  // namespace zv::data
