/*
 * Quotes text for sh in single quotes, reads back a value so quoted at the start of a line, and
 * refuses text with control characters before quoting.
 */
#include "shell/shell_quoting.hpp"

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/masking/masking.hpp"

namespace zv::shell {

std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // "it's" becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::optional<Unquoted> shell_unquote_prefix(std::string_view line) {
  if (!line.starts_with('\'')) return std::nullopt;
  Unquoted out;
  for (size_t at = 1; at < line.size();) {
    // Tested before the lone quote, so an escaped quote does not end the value; a value with no
    // closing quote gives none.
    if (line.substr(at).starts_with("'\\''")) {
      out.text += '\'';
      at += 4;
    } else if (line[at] == '\'') {
      out.length = at + 1;
      return out;
    } else {
      out.text += line[at++];
    }
  }
  return std::nullopt;
}

Result<std::string> shell_value(const std::string& text) {
  if (holds_control_character(text, Tab::Refused)) {
    return fail("路径包含控制字符，无法写入: " + data::escape_controls(utf8_lossy(text)));
  }
  return shell_quote(text);
}

}  // namespace zv::shell
