#include "data/log_lines.hpp"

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
    auto c = static_cast<unsigned char>(text[i]);
    auto next = [&](size_t k) {
      return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
    };
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
      out += "\\x";
      append_hex(out, c, 2);
    } else if (c == 0xc2 && next(1) >= 0x80 && next(1) <= 0x9f) {
      out += "\\u";  // C1 controls, among them NEL (U+0085)
      append_hex(out, next(1), 4);
      ++i;
    } else if (c == 0xe2 && next(1) == 0x80 && (next(2) == 0xa8 || next(2) == 0xa9)) {
      out += "\\u";  // line and paragraph separators
      append_hex(out, 0x2000 + (next(2) - 0x80), 4);
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string log_line(std::string_view text) {
  return escape_controls(redact_secrets(text));
}

Status append_log_lines(AppendFile& file, const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    if (auto st = file.write(log_line(line) + "\n"); !st) {
      return fail("write line failed: " + st.error());
    }
  }
  return {};
}

}  // namespace zv::data
