#include "data/masking/dotenv_reader.hpp"

#include <cstdlib>
#include <map>

namespace zv::data {

namespace {

constexpr size_t npos = std::string_view::npos;

// The length of the white space character at `at` as the reader's patterns read it (Python's
// `\s`: ASCII white space, the separators 0x1c to 0x1f and Unicode's spaces), 0 where none is.
size_t space_at(std::string_view text, size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F)) return 1;
  if (c < 0xC2 || c >= 0xF0) return 0;
  const size_t length = c >= 0xE0 ? 3 : 2;
  if (at + length > text.size()) return 0;
  char32_t cp = c & (length == 2 ? 0x1F : 0x0F);
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (next & 0x3F);
  }
  const bool space = cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
                     cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
  return space ? length : 0;
}

bool is_line_break(char c) {
  return c == '\n' || c == '\r';
}

// Past white space from `at`; with `line_breaks` false, not past a line break.
size_t skip_spaces(std::string_view text, size_t at, bool line_breaks) {
  while (at < text.size() && (line_breaks || !is_line_break(text[at]))) {
    const size_t n = space_at(text, at);
    if (n == 0) break;
    at += n;
  }
  return at;
}

size_t line_end(std::string_view text, size_t at) {
  const size_t end = text.find_first_of("\r\n", at);
  return end == npos ? text.size() : end;
}

// The reader's escapes inside quotes: in single quotes "\\" and "\'", in double quotes those,
// "\"" and the control letters.
std::string unescaped(std::string_view quoted, char quote) {
  const std::string_view escapable = quote == '\'' ? "\\'" : "\\'\"abfnrtv";
  std::string out;
  out.reserve(quoted.size());
  for (size_t at = 0; at < quoted.size(); ++at) {
    if (quoted[at] != '\\' || at + 1 == quoted.size() || escapable.find(quoted[at + 1]) == npos) {
      out += quoted[at];
      continue;
    }
    const char c = quoted[++at];
    out += c == 'a'   ? '\a'
           : c == 'b' ? '\b'
           : c == 'f' ? '\f'
           : c == 'n' ? '\n'
           : c == 'r' ? '\r'
           : c == 't' ? '\t'
           : c == 'v' ? '\v'
                      : c;
  }
  return out;
}

// Where a quoted value that opens at `open` closes, as the reader's pattern finds it: at the
// first quote no backslash stands before, else (backtracking) at the last one a backslash stands
// before; npos when there is no quote after the opening one.
size_t closing_quote(std::string_view text, size_t open) {
  const char quote = text[open];
  size_t last_escaped = npos;
  for (size_t at = text.find(quote, open + 1); at != npos; at = text.find(quote, at + 1)) {
    if (text[at - 1] != '\\' || at - 1 == open) return at;
    last_escaped = at;
  }
  return last_escaped;
}

// An unquoted value: the rest of the line, without a comment that blanks lead into, and
// without white space at its end.
std::string unquoted(std::string_view line) {
  for (size_t at = 0; at < line.size();) {
    const size_t n = space_at(line, at);
    if (n == 0) {
      ++at;
      continue;
    }
    const size_t after = skip_spaces(line, at, true);
    if (after < line.size() && line[after] == '#') {
      line = line.substr(0, at);
      break;
    }
    at = after;
  }
  size_t end = line.size();
  // Trailing white space, a character of several bytes included.
  for (bool trimmed = true; trimmed && end > 0;) {
    trimmed = false;
    for (size_t length = 1; length <= 3 && length <= end; ++length) {
      if (space_at(line, end - length) == length) {
        end -= length;
        trimmed = true;
        break;
      }
    }
  }
  return std::string(line.substr(0, end));
}

// `${NAME}` and `${NAME:-default}` replaced: by an earlier key's value (none: empty), else by
// the environment's, else by the default (empty without one).
std::string interpolated(
    std::string_view value,
    const std::map<std::string, std::optional<std::string>, std::less<>>& earlier) {
  std::string out;
  size_t copied = 0;
  for (size_t at = value.find("${"); at != npos; at = value.find("${", at + 1)) {
    if (at < copied) continue;
    const size_t name_end = value.find_first_of("}:", at + 2);
    if (name_end == npos) break;
    std::optional<std::string_view> fallback;
    size_t close = name_end;
    if (value[name_end] == ':') {
      if (value.substr(name_end, 2) != ":-") continue;
      close = value.find('}', name_end + 2);
      if (close == npos) break;
      fallback = value.substr(name_end + 2, close - name_end - 2);
    }
    const std::string name(value.substr(at + 2, name_end - at - 2));
    out.append(value.substr(copied, at - copied));
    if (auto found = earlier.find(name); found != earlier.end()) {
      out += found->second.value_or("");
    } else if (const char* set = std::getenv(name.c_str())) {
      out += set;
    } else {
      out += fallback.value_or("");
    }
    copied = close + 1;
    at = close;
  }
  out.append(value.substr(copied));
  return out;
}

}  // namespace

std::vector<DotenvEntry> read_dotenv(std::string_view text) {
  std::vector<DotenvEntry> entries;
  size_t at = 0;
  // A statement the reader cannot read is passed over to its line's end.
  auto pass_line = [&](size_t from) {
    at = line_end(text, from);
    if (at < text.size()) ++at;
  };
  while (true) {
    at = skip_spaces(text, at, true);
    if (at >= text.size()) break;
    if (text.substr(at).starts_with("export")) {
      const size_t after = skip_spaces(text, at + 6, false);
      if (after > at + 6) at = after;
    }
    std::optional<std::string> key;
    if (text[at] == '\'') {
      const size_t close = text.find('\'', at + 1);
      if (close == npos || close == at + 1) {
        pass_line(at);
        continue;
      }
      key = std::string(text.substr(at + 1, close - at - 1));
      at = close + 1;
    } else if (text[at] != '#') {
      const size_t start = at;
      while (at < text.size() && text[at] != '=' && text[at] != '#' && space_at(text, at) == 0) {
        ++at;
      }
      if (at == start) {
        pass_line(at);
        continue;
      }
      key = std::string(text.substr(start, at - start));
    }
    at = skip_spaces(text, at, false);
    std::optional<std::string> value;
    if (key && at < text.size() && text[at] == '=') {
      at = skip_spaces(text, at + 1, false);
      if (at < text.size() && (text[at] == '\'' || text[at] == '"')) {
        const size_t close = closing_quote(text, at);
        if (close == npos) {
          pass_line(at);
          continue;
        }
        value = unescaped(text.substr(at + 1, close - at - 1), text[at]);
        at = close + 1;
      } else {
        const size_t end = line_end(text, at);
        value = unquoted(text.substr(at, end - at));
        at = end;
      }
    }
    // A comment, then blanks to the line's end; anything else makes the statement unreadable.
    size_t after = skip_spaces(text, at, false);
    if (after < text.size() && text[after] == '#') after = line_end(text, after);
    if (after < text.size() && !is_line_break(text[after])) {
      pass_line(after);
      continue;
    }
    at = after;
    if (key) entries.push_back({std::move(*key), std::move(value)});
  }
  std::map<std::string, std::optional<std::string>, std::less<>> earlier;
  for (DotenvEntry& entry : entries) {
    if (entry.value) entry.value = interpolated(*entry.value, earlier);
    earlier[entry.key] = entry.value;
  }
  return entries;
}

}  // namespace zv::data
