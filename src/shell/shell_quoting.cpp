#include "shell/shell_quoting.hpp"

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/masking/masking.hpp"

namespace zv::shell {

std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

Result<std::string> shell_value(const std::string& text) {
  if (holds_control_character(text, Tab::Refused)) {
    return fail("路径包含控制字符，无法写入: " + data::escape_controls(utf8_lossy(text)));
  }
  return shell_quote(text);
}

}  // namespace zv::shell
