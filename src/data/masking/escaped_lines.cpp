#include "data/masking/escaped_lines.hpp"

#include <algorithm>
#include <vector>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/masking/masked_spans.hpp"

namespace zv::data {

namespace {

constexpr size_t npos = std::string_view::npos;

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A string's text unescaped, and for each of its bytes the escape it was written as.
struct Unescaped {
  std::string text;
  std::vector<size_t> begin;  // of each byte's escape in the written text
  std::vector<size_t> end;
};

Unescaped unescaped(std::string_view written) {
  Unescaped out;
  out.text.reserve(written.size());
  auto add = [&](size_t from, size_t to, std::string_view bytes) {
    for (char c : bytes) {
      out.text += c;
      out.begin.push_back(from);
      out.end.push_back(to);
    }
  };
  for (size_t at = 0; at < written.size();) {
    if (written[at] != '\\' || at + 1 == written.size()) {
      add(at, at + 1, written.substr(at, 1));
      ++at;
      continue;
    }
    const char c = written[at + 1];
    std::string bytes;
    size_t length = 2;
    switch (c) {
      case 'n':
        bytes = "\n";
        break;
      case 'r':
        bytes = "\r";
        break;
      case 't':
        bytes = "\t";
        break;
      case 'b':
        bytes = "\b";
        break;
      case 'f':
        bytes = "\f";
        break;
      case '"':
      case '\'':
      case '\\':
      case '/':
        bytes = std::string(1, c);
        break;
      case 'x': {
        const long v = hex_number(written, at + 2, 2);
        if (v >= 0) {
          length = 4;
          append_utf8(bytes, static_cast<char32_t>(v));
        }
        break;
      }
      case 'u':
      case 'U': {
        const size_t digits = c == 'u' ? 4 : 8;
        long v = hex_number(written, at + 2, digits);
        if (v < 0) break;
        length = 2 + digits;
        // A surrogate pair written as two escapes is one character.
        if (v >= 0xD800 && v <= 0xDBFF && written.substr(at + length, 2) == "\\u") {
          const long low = hex_number(written, at + length + 2, 4);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
            length += 6;
          }
        }
        if ((v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) v = 0xFFFD;
        append_utf8(bytes, static_cast<char32_t>(v));
        break;
      }
      default:
        break;
    }
    if (bytes.empty()) {
      // Not an escape this reader knows: the backslash is itself.
      add(at, at + 1, "\\");
      ++at;
      continue;
    }
    add(at, at + length, bytes);
    at += length;
  }
  return out;
}

// Whether a backslash (of any run) stands before "n" or "r" in `written`: a line break escaped
// once or more.
bool holds_escaped_line_break(std::string_view written) {
  for (size_t at = written.find('\\'); at != npos; at = written.find('\\', at + 1)) {
    size_t run = at;
    while (run < written.size() && written[run] == '\\') ++run;
    if (run < written.size() && (written[run] == 'n' || written[run] == 'r')) return true;
    at = run - 1;
  }
  return false;
}

// Whether a quote at `at` opens a string: a double quote always, a single one unless it stands
// inside a word ("don't"; a string's prefix, "b'…'", does open one).
bool opens_string(std::string_view in, size_t at) {
  if (in[at] == '"' || at == 0 || !is_word_char(in[at - 1])) return true;
  size_t prefix = at;
  while (prefix > 0 && at - prefix < 2 && std::string_view("bBrRuU").find(in[prefix - 1]) != npos) {
    --prefix;
  }
  return prefix < at && (prefix == 0 || !is_word_char(in[prefix - 1]));
}

// The closing quote of a string opened at `at`, on its line; npos when its line leaves it open.
size_t closing_quote(std::string_view in, size_t at) {
  const char quote = in[at];
  for (size_t p = at + 1; p < in.size(); ++p) {
    if (in[p] == '\n' || in[p] == '\r') return npos;
    if (in[p] == '\\') {
      ++p;
      continue;
    }
    if (in[p] == quote) return p;
  }
  return npos;
}

}  // namespace

std::string mask_escaped_lines(std::string_view in,
                               const std::function<std::string(std::string_view)>& mask_lines) {
  std::string out;
  size_t copied = 0;
  // Of each quote, where the line ends that a quote of its kind was left open on: no other
  // quote of that kind before it closes either, and none is looked along again.
  size_t open_to[2] = {0, 0};
  for (size_t at = in.find_first_of("\"'"); at != npos; at = in.find_first_of("\"'", at)) {
    size_t& left_open = open_to[in[at] == '"' ? 0 : 1];
    if (at < left_open || !opens_string(in, at)) {
      ++at;
      continue;
    }
    const size_t close = closing_quote(in, at);
    if (close == npos) {
      left_open = std::min(in.size(), in.find_first_of("\r\n", at));
      ++at;
      continue;
    }
    const size_t start = at + 1;
    const std::string_view written = in.substr(start, close - start);
    at = close + 1;
    if (!holds_escaped_line_break(written)) continue;
    const Unescaped lines = unescaped(written);
    const std::string masked = mask_lines(lines.text);
    if (masked == lines.text) continue;
    for (const auto& [from, to] : hidden_spans(lines.text, masked)) {
      const size_t hidden = start + lines.begin[from];
      const size_t hidden_end = start + lines.end[to - 1];
      // A span that touches the one before, or reaches into the escape it ended in, joins it.
      if (hidden > copied) {
        out.append(in.substr(copied, hidden - copied)).append("***");
      }
      copied = std::max(copied, hidden_end);
    }
  }
  if (out.empty()) return std::string(in);
  out.append(in.substr(copied));
  return out;
}

}  // namespace zv::data
