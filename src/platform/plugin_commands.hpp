#pragma once
// Names of the desktop plug-ins' commands: "plugin:<name>|<cmd>".

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zv::platform {

// {plug-in, command} of a "plugin:<name>|<cmd>" name; none for the application's own commands.
std::optional<std::pair<std::string, std::string>> split_plugin_command(std::string_view name);

}  // namespace zv::platform
