// The process plug-in (exit and restart, after the exit clean-up) and the launch-at-login plug-in.
#include "platform/plugin_handlers.hpp"
#include "shell/launch_at_login.hpp"

namespace zv::platform {
namespace {

// Turns a status into the plug-in reply: null on success, its error otherwise.
Result<Json> null_or_error(Status status) {
  if (!status) return std::move(status).take_error();
  return Json(nullptr);
}

}  // namespace

void process_plugin(PluginEnv& env, PluginRequest& request) {
  if (request.cmd == "exit") {
    const Json& payload = request.args.payload.json;
    // A missing or non-integer "code" exits with 0.
    int code = payload.contains("code") && payload["code"].is_number_integer()
                   ? payload["code"].get<int>()
                   : 0;
    // The page gets its null reply before the host is asked to end the event loop.
    request.reply(Json(nullptr));
    env.host.request_exit(code, false);
    return;
  }
  if (request.cmd == "restart") {
    request.reply(Json(nullptr));
    // Restart always uses code 0 and asks the host to start the program again after the exit
    // clean-up.
    env.host.request_exit(0, true);
    return;
  }
  request.reply(plugin_unavailable(request));
}

void autostart_plugin(PluginEnv&, PluginRequest& request) {
  if (request.cmd == "enable")
    return request.reply(null_or_error(shell::register_autostart_entry()));
  if (request.cmd == "disable")
    return request.reply(null_or_error(shell::remove_autostart_entry()));
  // is_enabled answers the boolean, or the lookup's error when it fails.
  if (request.cmd == "is_enabled") {
    auto enabled = shell::autostart_entry_enabled();
    if (!enabled) return request.reply(std::move(enabled).take_error());
    return request.reply(Json(*enabled));
  }
  request.reply(plugin_unavailable(request));
}

}  // namespace zv::platform
