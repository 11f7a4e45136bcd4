/*
 * Splits a "plugin:<name>|<cmd>" command name at its first "|"; "plugin:app" gives "app" with an
 * empty command, and names without the prefix give none.
 */
#include "platform/plugin_commands.hpp"

namespace zv::platform {

std::optional<std::pair<std::string, std::string>> split_plugin_command(std::string_view name) {
  constexpr std::string_view kPrefix = "plugin:";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  auto bar = name.find('|');
  if (bar == std::string_view::npos) return std::pair{std::string(name), std::string()};
  return std::pair{std::string(name.substr(0, bar)), std::string(name.substr(bar + 1))};
}

}  // namespace zv::platform
