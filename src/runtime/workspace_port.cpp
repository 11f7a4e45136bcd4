#include "runtime/workspace_port.hpp"

#include "core/decimal.hpp"
#include "core/text.hpp"
#include "data/file_helpers.hpp"
#include "data/paths.hpp"

namespace zv::runtime {

std::optional<uint16_t> read_workspace_api_port(const std::string& workspace_id) {
  std::string text = data::read_text_lossy(data::workspace_dir(workspace_id) / ".env",
                                           {.max_bytes = data::kSmallFileCap});
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = trim_unicode(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (starts_with(line, "API_PORT=")) {
      return parse_unsigned_decimal<uint16_t>(trim_unicode(line.substr(9)));
    }
  }
  return std::nullopt;
}

}  // namespace zv::runtime
