/*
 * Finds a workspace's backend port. read_workspace_api_port reads the .env lossily, up to the
 * small-file cap, with missing or unreadable files giving empty text, and api_port_in_env_text
 * scans it line by line.
 */
#include "runtime/workspace_port.hpp"

#include "core/decimal.hpp"
#include "core/text.hpp"
#include "data/file_helpers.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"

namespace zv::runtime {

std::optional<uint16_t> api_port_in_env_text(std::string_view text) {
  constexpr std::string_view kAssignment = "API_PORT=";
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = trim_unicode(text.substr(0, end));
    // Moves past the line and its newline; a last line without a newline takes the rest of the
    // text.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!starts_with(line, kAssignment)) continue;
    // The first matching line decides even when its value is bad. Example: "API_PORT=abc" followed
    // by "API_PORT=9000" gives none.
    auto port = parse_unsigned_decimal<uint16_t>(trim_unicode(line.substr(kAssignment.size())));
    // No backend listens on port 0: the default stands, as the page reads it too.
    if (port == 0) return std::nullopt;
    return port;
  }
  return std::nullopt;
}

std::optional<uint16_t> read_workspace_api_port(const std::string& workspace_id) {
  std::string text = data::read_text_lossy(data::workspace_dir(workspace_id) / data::kEnvFileName,
                                           {.max_bytes = data::kSmallFileCap});
  return api_port_in_env_text(text);
}

}  // namespace zv::runtime
