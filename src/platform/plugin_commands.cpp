#include "platform/plugin_commands.hpp"

#include <atomic>

namespace zv::platform {
namespace {

constexpr std::string_view kPrefix = "plugin:";

std::string full_name(std::string_view plugin, std::string_view cmd) {
  return std::string(kPrefix) + std::string(plugin) + "|" + std::string(cmd);
}

Result<Json> event_command(std::string_view cmd, const Json& payload, EventSink& events) {
  static std::atomic<uint64_t> next_listener{1};
  if (cmd == "listen") return Json(next_listener++);  // the page keeps its listeners itself
  if (cmd == "unlisten") return Json(nullptr);
  if (cmd == "emit") {
    if (!payload.contains("event") || !payload["event"].is_string())
      return fail("invalid args `event` for command `emit`: expected a string");
    events.emit(payload["event"].get<std::string>(),
                payload.contains("payload") ? payload["payload"] : Json(nullptr));
    return Json(nullptr);
  }
  return fail(full_name("event", cmd) + " is not available in this version of the desktop shell");
}

}  // namespace

std::optional<std::pair<std::string, std::string>> split_plugin_command(std::string_view name) {
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  auto bar = name.find('|');
  if (bar == std::string_view::npos) return std::pair{std::string(name), std::string()};
  return std::pair{std::string(name.substr(0, bar)), std::string(name.substr(bar + 1))};
}

Result<Json> run_plugin_command(const AppContext& context, std::string_view label,
                                std::string_view plugin, std::string_view cmd, const Json& payload,
                                EventSink& events) {
  if (!plugin_command_granted(context, label, plugin, cmd))
    return fail(full_name(plugin, cmd) + " not allowed for window \"" + std::string(label) + "\"");
  if (plugin == "event") return event_command(cmd, payload, events);
  if (plugin == "app" && cmd == "version") return Json(context.version);
  if (plugin == "app" && cmd == "name") return Json(context.product_name);
  return fail(full_name(plugin, cmd) + " is not available in this version of the desktop shell");
}

}  // namespace zv::platform
