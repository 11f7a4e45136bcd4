#include "data/masking/value_lines.hpp"

#include <array>
#include <cctype>

namespace zv::data {

namespace {

constexpr size_t npos = std::string_view::npos;

// Whether the line [line, end) holds an item of a list whose dashes stand at `indent`.
bool list_item_at(std::string_view in, size_t line, size_t end, size_t indent) {
  const size_t dash = line + indent;
  return indent_at(in, line) == indent && dash < end && in[dash] == '-' &&
         (dash + 1 == end || is_blank(in[dash + 1]));
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Whether [at, at + n) holds digits within [.., end).
bool digits_at(std::string_view in, size_t at, size_t n, size_t end) {
  if (at + n > end) return false;
  for (size_t k = at; k < at + n; ++k) {
    if (!is_digit(in[k])) return false;
  }
  return true;
}

// Whether a time (12:00:00) is written at `p`, within [.., end).
bool starts_with_time(std::string_view in, size_t p, size_t end) {
  return digits_at(in, p, 2, end) && p + 2 < end && in[p + 2] == ':' &&
         digits_at(in, p + 3, 2, end) && p + 5 < end && in[p + 5] == ':' &&
         digits_at(in, p + 6, 2, end);
}

// Whether a field starts at `at` (after a list item's dash): a name, a quoted one too, then ":"
// and a blank or the line's end, or "=" and a value ("key=value", not base64's "abc==").
bool starts_field(std::string_view in, size_t at, size_t end) {
  if (at + 1 < end && in[at] == '-' && is_blank(in[at + 1])) {
    at += 2;
    while (at < end && is_blank(in[at])) ++at;
  }
  Quote quote;
  const size_t quoted = take_quote(in, at, &quote);
  size_t p = quoted == npos ? at : quoted;
  const size_t name = p;
  while (p < end && (std::isalnum(static_cast<unsigned char>(in[p])) || in[p] == '_' ||
                     in[p] == '-' || in[p] == '.')) {
    ++p;
  }
  if (p == name) return false;
  if (quoted != npos) {
    if (in.substr(p, quote.backslashes + 1) != in.substr(at, quote.backslashes + 1)) return false;
    p += quote.backslashes + 1;
  }
  while (p < end && is_blank(in[p])) ++p;
  if (p == end) return false;
  if (in[p] == ':') return p + 1 == end || is_blank(in[p + 1]);
  return in[p] == '=' && p + 1 < end && in[p + 1] != '=' && !is_blank(in[p + 1]);
}

// Whether the quote at `at` opens the value of a field of its own in the line that starts at
// `line`: it follows a name (or a name's closing quote) and a separator (":" or "=", blanks
// between), and it closes again on the line. A quote that stands alone on its line closes the
// value left open above it, base64's padding before it too ("q8Zr2M==\"").
bool opens_field_value(std::string_view in, size_t line, size_t at, Quote quote) {
  const size_t end = quoted_value_end(in, at + quote.backslashes + quote.width, quote);
  if (!closed_at(in, end, quote)) return false;
  while (at > line && is_blank(in[at - 1])) --at;
  if (at == line || (in[at - 1] != ':' && in[at - 1] != '=')) return false;
  --at;
  while (at > line && is_blank(in[at - 1])) --at;
  if (at == line) return false;
  const char c = in[at - 1];
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '"' ||
         c == '\'' || static_cast<unsigned char>(c) >= 0x80;
}

// Whether the line that starts at `line` closes `quote` with the only mark of it on the line
// ("abc=\" tail": base64's padding, then the quote a value left open above).
bool closes_alone(std::string_view in, size_t line, Quote quote) {
  const size_t close = quoted_value_end(in, line, quote);
  if (!closed_at(in, close, quote)) return false;
  return !closed_at(in, quoted_value_end(in, close + quote.backslashes + quote.width, quote),
                    quote);
}

// Where the value's part of the line [line, end) starts, or npos when the line is not the
// value's. Blank lines are passed over (a block's, a list's and a quote's), or end the value.
size_t line_value_start(std::string_view in, size_t line, size_t end, const Continuation& c) {
  const size_t indent = indent_at(in, line);
  const size_t first = line + indent;
  const bool blank = first == end;
  if (!blank && starts_log_record(in, line, end)) return npos;
  switch (c.kind) {
    case Continuation::Kind::Block:
      return blank || indent >= c.indent ? first : npos;
    case Continuation::Kind::List:
      if (blank || indent > c.indent) return first;
      if (!list_item_at(in, line, end, c.indent)) return npos;
      {
        size_t content = first + 1;
        while (content < end && is_blank(in[content])) ++content;
        return content;
      }
    case Continuation::Kind::Shell:
      return blank ? npos : first;
    case Continuation::Kind::Quoted:
      // Below a name that is indented, the quote's lines are indented further; a line that
      // starts a field of its own ("  - name: x", "api_key: y") is not the quote's, unless the
      // quote holds a JSON text.
      if (!blank && !c.holds_fields && starts_field(in, first, end) &&
          !closes_alone(in, line, c.quote)) {
        return npos;
      }
      return blank || c.indent == 0 || indent > c.indent ? first : npos;
    case Continuation::Kind::Flow:
      return blank || indent > c.indent || in[first] == c.close ? first : npos;
    case Continuation::Kind::None:
      break;
  }
  return npos;
}

}  // namespace

bool starts_log_record(std::string_view in, size_t line, size_t end) {
  size_t p = line;
  if (p < end && in[p] == '[') ++p;
  // A date (2025-01-01, 2025/01/01) or a time (12:00:00).
  if (digits_at(in, p, 4, end) && p + 5 < end && (in[p + 4] == '-' || in[p + 4] == '/') &&
      digits_at(in, p + 5, 2, end) && p + 7 < end && in[p + 7] == in[p + 4] &&
      digits_at(in, p + 8, 2, end)) {
    return true;
  }
  if (starts_with_time(in, p, end)) return true;
  // A syslog date ("Dec 16 12:00:00", "Jan  6 ...") or a leveled glog line ("I1216 12:00:00").
  static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  if (p + 3 < end && is_blank(in[p + 3])) {
    for (size_t m = 0; m < kMonths.size(); m += 3) {
      if (in.substr(p, 3) != kMonths.substr(m, 3)) continue;
      size_t day = p + 4;
      if (day < end && is_blank(in[day])) ++day;
      const size_t digits = digits_at(in, day, 2, end) ? 2 : digits_at(in, day, 1, end) ? 1 : 0;
      if (digits > 0 && day + digits < end && is_blank(in[day + digits]) &&
          starts_with_time(in, day + digits + 1, end)) {
        return true;
      }
    }
  }
  if (p < end && std::string_view("IWEF").find(in[p]) != npos && digits_at(in, p + 1, 4, end) &&
      p + 5 < end && is_blank(in[p + 5]) && starts_with_time(in, p + 6, end)) {
    return true;
  }
  // A record written as JSON ({"ts": ...}) or as key=value pairs (time=..., level=...).
  if (p == line && in.substr(p, std::min<size_t>(2, end - p)) == "{\"") return true;
  static constexpr std::array<std::string_view, 4> kFirstKeys = {
      "time=", "ts=", "level=", "timestamp="};
  for (std::string_view key : kFirstKeys) {
    if (in.substr(p, std::min(key.size(), end - p)) == key) return true;
  }
  static constexpr std::array<std::string_view, 9> kLevels = {
      "TRACE", "DEBUG", "INFO", "NOTICE", "WARN", "WARNING", "ERROR", "CRITICAL", "FATAL"};
  for (std::string_view level : kLevels) {
    if (in.substr(p, std::min(level.size(), end - p)) != level) continue;
    const size_t after = p + level.size();
    if (after == end || in[after] == ':' || in[after] == ']' || in[after] == '|' ||
        is_blank(in[after])) {
      return true;
    }
  }
  return false;
}

char open_flow_close(std::string_view in, size_t at) {
  if (at >= in.size() || (in[at] != '[' && in[at] != '{')) return 0;
  const char close = in[at] == '[' ? ']' : '}';
  const size_t end = line_end_at(in, at);
  return in.substr(at, end - at).find(close) == npos ? close : 0;
}

size_t take_quote(std::string_view in, size_t at, Quote* quote) {
  size_t q = at;
  while (q < in.size() && in[q] == '\\') ++q;
  if (q == in.size() || (in[q] != '"' && in[q] != '\'')) return npos;
  if (quote) *quote = {in[q], q - at};
  return q + 1;
}

size_t take_value_quote(std::string_view in, size_t at, Quote* quote) {
  Quote q;
  size_t after = take_quote(in, at, &q);
  if (after != npos && q.backslashes == 0 && in.size() - after >= 2 && in[after] == q.ch &&
      in[after + 1] == q.ch) {
    q.width = 3;
    after += 2;
  }
  if (quote) *quote = q;
  return after;
}

size_t quoted_value_end(std::string_view in, size_t at, Quote quote) {
  size_t run = 0;
  for (size_t p = at; p < in.size(); ++p) {
    char c = in[p];
    if (c == '\\') {
      ++run;
      continue;
    }
    if (c == quote.ch && run % (2 * quote.backslashes + 2) == quote.backslashes &&
        (quote.width == 1 || in.substr(p, quote.width) == std::string(quote.width, c))) {
      return p - quote.backslashes;
    }
    if (is_line_break(c)) return p;
    run = 0;
  }
  return in.size();
}

bool closed_at(std::string_view in, size_t end, Quote quote) {
  return end < in.size() && !is_line_break(in[end]) && in[end + quote.backslashes] == quote.ch;
}

size_t indent_at(std::string_view in, size_t at) {
  size_t line = at;
  while (line > 0 && !is_line_break(in[line - 1])) --line;
  size_t p = line;
  while (p < in.size() && (in[p] == ' ' || in[p] == '\t')) ++p;
  return p - line;
}

size_t line_end_at(std::string_view in, size_t at) {
  const size_t end = in.find_first_of("\r\n", at);
  return end == npos ? in.size() : end;
}

size_t trimmed_end(std::string_view in, size_t from, size_t line_end) {
  while (line_end > from && is_blank(in[line_end - 1])) --line_end;
  return line_end;
}

bool only_blanks_to_line_end(std::string_view in, size_t at) {
  while (at < in.size() && is_blank(in[at])) ++at;
  return at == in.size() || is_line_break(in[at]);
}

bool only_continuation_at(std::string_view in, size_t at) {
  const size_t last = trimmed_end(in, at, line_end_at(in, at));
  return last > at && in.find_first_not_of('\\', at) >= last && (last - at) % 2 == 1;
}

bool ends_in_continuation(std::string_view in, size_t start, size_t end) {
  size_t p = end;
  while (p > start && in[p - 1] == '\\') --p;
  if ((end - p) % 2 == 0 || (p > start && is_blank(in[p - 1]))) return false;
  return only_blanks_to_line_end(in, end);
}

size_t mask_value_lines(std::string_view in, size_t from, Continuation& c,
                        const LineValueEnd& line_value_end, std::string& out, bool& open) {
  open = false;
  size_t p = line_end_at(in, from);
  out.append(in.substr(from, p - from));
  for (;;) {
    // An unended last line is looked at again once it is whole.
    if (p == in.size()) return p;
    // "\r\n" is one line break; a "\r" at the text's end may be the first half of one.
    const size_t brk = in[p] == '\r' && p + 1 < in.size() && in[p + 1] == '\n' ? 2 : 1;
    if (in[p] == '\r' && p + 1 == in.size()) {
      out += in[p];
      open = true;
      return in.size();
    }
    const size_t line = p + brk;
    if (line == in.size()) {
      // The next line has not come: it may be the value's.
      open = true;
      return p;
    }
    const size_t end = line_end_at(in, line);
    if (c.kind == Continuation::Kind::Quoted && c.lines == kMostQuotedLines) return p;
    const size_t start = line_value_start(in, line, end, c);
    if (start == npos) return p;
    // A line of its own that only goes on ("\") holds none of the value.
    if (c.kind == Continuation::Kind::Shell &&
        only_continuation_at(in, line + indent_at(in, line))) {
      out.append(in.substr(p, end - p));
      p = end;
      continue;
    }
    size_t stop = trimmed_end(in, start, end);
    bool closed = false;
    if (c.kind == Continuation::Kind::Quoted) {
      const size_t close = quoted_value_end(in, line, c.quote);
      closed = closed_at(in, close, c.quote);
      // A quote after a field's separator opens that field's value ("  password: 'x'"): the
      // value left open ended on the line before.
      if (closed && opens_field_value(in, line, close, c.quote)) return p;
      ++c.lines;
      if (closed) stop = std::max(start, close);
    } else if (c.kind == Continuation::Kind::Flow) {
      const size_t close = in.substr(start, end - start).find(c.close);
      closed = close != npos;
      if (closed) stop = start + close;
    } else if (stop > start) {
      const size_t value_end = line_value_end(start);
      closed = value_end < stop;
      stop = value_end;
    }
    out.append(in.substr(p, brk));
    out.append(in.substr(line, start - line));
    if (stop > start) out += "***";
    if (closed) {
      // What follows the closing quote (or the field that ends the value) is the line's own.
      return stop;
    }
    out.append(in.substr(stop, end - stop));
    p = end;
    if (c.kind == Continuation::Kind::Shell && end < in.size() &&
        !ends_in_continuation(in, start, trimmed_end(in, start, end))) {
      return p;
    }
  }
}

}  // namespace zv::data
