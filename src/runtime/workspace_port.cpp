#include "runtime/workspace_port.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "data/file_helpers.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"

namespace zv::runtime {

namespace {

constexpr std::string_view kKey = "API_PORT";
constexpr std::string_view kQuotedKey = "'API_PORT'";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kExport = "export";

// The value `line` assigns to API_PORT: none when it assigns nothing to it (another key, a
// comment, a line the backend cannot read); empty for the key alone.
std::optional<std::string_view> assigned_value(std::string_view line) {
  line = trim_unicode(line);
  if (line.empty() || line.front() == '#') return std::nullopt;
  if (starts_with(line, kExport)) {
    std::string_view rest = line.substr(kExport.size());
    std::string_view key = trim_unicode(rest);
    if (key.size() < rest.size() && !key.empty()) line = key;
  }
  size_t eq = line.find('=');
  std::string_view key = trim_unicode(line.substr(0, eq));
  if (key != kKey && key != kQuotedKey) return std::nullopt;
  if (eq == std::string_view::npos) return std::string_view();
  std::string_view value = trim_unicode(line.substr(eq + 1));
  if (!value.empty() && (value.front() == '\'' || value.front() == '"')) {
    const char quote = value.front();
    size_t close = 1;
    while (close < value.size() && value[close] != quote) close += value[close] == '\\' ? 2 : 1;
    if (close >= value.size()) return std::nullopt;  // never closed
    std::string_view after = trim_unicode(value.substr(close + 1));
    if (!after.empty() && after.front() != '#') return std::nullopt;
    return trim_unicode(value.substr(1, close - 1));
  }
  // Unquoted, a "#" after a blank starts a comment.
  for (size_t hash = value.find('#'); hash != std::string_view::npos;
       hash = value.find('#', hash + 1)) {
    std::string_view before = value.substr(0, hash);
    if (trim_unicode(before).size() < before.size()) return trim_unicode(before);
  }
  return value;
}

std::optional<uint16_t> port_of(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  value.remove_prefix(std::min(value.find_first_not_of('0'), value.size()));
  if (value.empty() || value.size() > 5) return std::nullopt;
  unsigned port = 0;
  for (char c : value) port = port * 10 + static_cast<unsigned>(c - '0');
  if (port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

}  // namespace

std::optional<uint16_t> api_port_in_env_text(std::string_view text) {
  if (starts_with(text, kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::optional<std::string_view> last;
  while (!text.empty()) {
    // CR LF leaves an empty line behind, which assigns nothing.
    size_t end = text.find_first_of("\r\n");
    if (auto value = assigned_value(text.substr(0, end))) last = value;
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return last ? port_of(*last) : std::nullopt;
}

std::optional<uint16_t> read_workspace_api_port(const std::string& workspace_id) {
  std::string text = data::read_text_lossy(data::workspace_dir(workspace_id) / data::kEnvFileName,
                                           {.max_bytes = data::kSmallFileCap});
  return api_port_in_env_text(text);
}

}  // namespace zv::runtime
