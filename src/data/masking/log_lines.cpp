#include "data/masking/log_lines.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace zv::data {

namespace {

void append_hex(std::string& out, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
}

}  // namespace

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto control = control_character_at(text, i, Tab::Allowed);
    if (!control) {
      out += text[i];
    } else if (control->code == '\n') {
      out += "\\n";
    } else if (control->code == '\r') {
      out += "\\r";
    } else if (control->length == 1) {
      out += "\\x";
      append_hex(out, control->code, 2);
    } else {
      out += "\\u";  // C1 controls (NEL among them), separators, bidirectional marks
      append_hex(out, control->code, 4);
      i += control->length - 1;
    }
  }
  return out;
}

std::string log_line(std::string_view text) {
  return escape_controls(redact_secrets(text));
}

namespace {

size_t line_breaks_in(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }));
}

// The lines masked as one text, so that a value below its name on a later line is masked too;
// the masker keeps every line break where it was, so each line's part is found again by them.
std::vector<std::string> masked_together(const std::vector<std::string>& lines) {
  std::string joined;
  for (const auto& line : lines) joined.append(line).append("\n");
  const std::string masked = redact_secrets(joined);
  std::vector<std::string> out;
  out.reserve(lines.size());
  size_t at = 0;
  for (const auto& line : lines) {
    size_t end = at;
    for (size_t breaks = line_breaks_in(line) + 1; breaks > 0; --breaks) {
      end = masked.find_first_of("\r\n", end) + 1;
    }
    out.push_back(masked.substr(at, end - 1 - at));
    at = end;
  }
  return out;
}

}  // namespace

Status append_log_lines(AppendFile& file, const std::vector<std::string>& lines) {
  for (const auto& line : masked_together(lines)) {
    if (auto st = file.write(escape_controls(line) + "\n"); !st) {
      return fail("write line failed: " + st.error());
    }
  }
  return {};
}

}  // namespace zv::data
