/*
 * Turns text into a log line: redact_secrets masks secrets, then escape_controls writes control
 * characters as escapes, so one entry never spans lines. append_log_lines writes each line, with
 * its newline, as one record.
 */
#include "data/log_lines.hpp"

#include "core/text.hpp"

namespace zv::data {

namespace {

void append_hex(std::string& out, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Digits run from the highest nibble down: 0x1b with 2 digits gives "1b".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
}

}  // namespace

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A tab stays as it is; every other control is escaped.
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
      // A multi-byte control is shown by its code point, and the loop skips its remaining bytes.
      i += control->length - 1;
    }
  }
  return out;
}

std::string log_line(std::string_view text) {
  return escape_controls(redact_secrets(text));
}

Status append_log_lines(AppendFile& file, const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    // Writing stops at the first line that fails; lines before it stay written.
    if (auto st = file.write(log_line(line) + "\n"); !st) {
      return fail("write line failed: " + st.error());
    }
  }
  return {};
}

}  // namespace zv::data
