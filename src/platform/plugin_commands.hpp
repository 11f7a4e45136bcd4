#pragma once
// Commands of the desktop plug-ins ("plugin:<name>|<cmd>"), checked against the grants of the
// configuration before they run.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/events.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/app_context.hpp"

namespace zv::platform {

// {plug-in, command} of a "plugin:<name>|<cmd>" name; none for the application's own commands.
std::optional<std::pair<std::string, std::string>> split_plugin_command(std::string_view name);

// Runs a granted plug-in command for the page of window `label`; refuses the others.
Result<Json> run_plugin_command(const AppContext& context, std::string_view label,
                                std::string_view plugin, std::string_view cmd, const Json& payload,
                                EventSink& events);

}  // namespace zv::platform
