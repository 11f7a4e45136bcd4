/*
 * Checks each plug-in call against the configured capabilities, then dispatches it by plug-in name
 * to one handler function with a request built from the call. The router keeps the state handlers
 * share across calls, the paths returned by save dialogs and the updater's state, in a State owned
 * through a shared pointer; the updater part is itself shared, so pool tasks can hold it after the
 * call returns. The grant check, the option readers and the command naming that the handlers use
 * live here too.
 */
#include "platform/plugin_router.hpp"

#include "platform/glob_match.hpp"
#include "platform/plugin_handlers.hpp"
#include "shell/program_replace.hpp"

namespace zv::platform {

struct PluginRouter::State {
  SavedPaths saved_paths;
  std::shared_ptr<UpdaterState> updater = std::make_shared<UpdaterState>();
};

namespace {

using Handler = void (*)(PluginEnv&, PluginRequest&);

// A linear search over the nine entries; an unknown name gives null, which route answers as
// unavailable.
Handler handler_for(const std::string& plugin) {
  static const std::pair<std::string_view, Handler> kPlugins[] = {
      {"app", app_plugin},         {"event", event_plugin},         {"window", window_plugin},
      {"webview", webview_plugin}, {"dialog", dialog_plugin},       {"fs", fs_plugin},
      {"process", process_plugin}, {"autostart", autostart_plugin}, {"updater", updater_plugin},
  };
  for (const auto& [name, handler] : kPlugins)
    if (name == plugin) return handler;
  return nullptr;
}

bool listed(const Json& names, const std::string& cmd) {
  // A permission list that is not an array grants nothing; non-string entries in it are skipped.
  if (!names.is_array()) return false;
  for (const Json& name : names)
    if (name.is_string() && name.get<std::string>() == cmd) return true;
  return false;
}

}  // namespace

std::string plugin_command_name(const std::string& plugin, const std::string& cmd) {
  return "plugin:" + plugin + "|" + cmd;
}

Error plugin_unavailable(const PluginRequest& request) {
  return fail(plugin_command_name(request.plugin, request.cmd) +
              " is not available in this desktop shell");
}

std::string option_text(const Json& options, const char* key, std::string fallback) {
  auto it = options.find(key);
  return it != options.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool option_flag(const Json& options, const char* key, bool fallback) {
  auto it = options.find(key);
  return it != options.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

Status check_plugin_grant(const AppContext& context, const std::string& label, bool local_page,
                          const std::string& plugin, const std::string& cmd) {
  const std::string name = plugin_command_name(plugin, cmd);
  // The two flags pick the refusal message: no capability lists the command, none that lists it
  // covers this window, or every one that covers it requires a local page.
  bool granted_somewhere = false;
  bool label_matched = false;
  for (const auto& capability : context.capabilities) {
    auto allowed = capability.permissions.find(plugin);
    if (allowed == capability.permissions.end() || !listed(*allowed, cmd)) continue;
    granted_somewhere = true;
    bool window_matches = false;
    // A capability covers the window when any of its glob patterns matches the label.
    for (const auto& pattern : capability.windows) window_matches |= glob_match(pattern, label);
    if (!window_matches) continue;
    label_matched = true;
    // A local-only capability needs the caller's page to be the application's own; otherwise the
    // search goes on, since another capability may grant the same command without that condition.
    if (capability.local && !local_page) continue;
    return {};
  }
  if (!granted_somewhere)
    return fail(name + " not allowed: the command is not granted to the application's windows");
  if (!label_matched)
    return fail(name + " not allowed: window \"" + label + "\" has no plug-in permissions");
  return fail(name + " not allowed: only the application's own pages may call it");
}

shell::UpdaterSettings updater_settings(const AppContext& context) {
  shell::UpdaterSettings settings;
  // Non-string endpoints are skipped; a missing "pubkey" leaves the key empty.
  if (auto endpoints = context.updater.find("endpoints"); endpoints != context.updater.end())
    for (const Json& e : *endpoints)
      if (e.is_string()) settings.endpoints.push_back(e.get<std::string>());
  settings.pubkey = context.updater.value("pubkey", "");
  settings.current_version = context.version;
  settings.program = shell::running_program_path();
  return settings;
}

PluginRouter::PluginRouter(const AppContext& context, PluginHost& host,
                           shell::UpdaterSettings updater)
    : context_(context), host_(host), state_(std::make_shared<State>()) {
  state_->updater->settings = std::move(updater);
}

PluginRouter::~PluginRouter() = default;

// A refused call gets the reason from check_plugin_grant at once and no handler runs.
void PluginRouter::route(const PluginCaller& caller, const std::string& plugin,
                         const std::string& cmd, const Json& payload, PluginReply reply) {
  if (auto granted = check_plugin_grant(context_, caller.label, caller.local_page, plugin, cmd);
      !granted) {
    reply(std::move(granted).take_error());
    return;
  }
  PluginRequest request{caller, plugin, cmd, shell::Call{}, std::move(reply)};
  request.args.name = cmd;
  // A non-object payload is replaced by an empty object, so the argument decoders always look up
  // keys in an object.
  request.args.payload = {payload.is_object() ? payload : Json::object(), false};
  request.args.context.events = caller.page;
  request.args.context.window_label = caller.label;
  Handler handler = handler_for(plugin);
  if (!handler) {
    request.reply(plugin_unavailable(request));
    return;
  }
  PluginEnv env{context_, host_, state_->saved_paths, state_->updater};
  // Only exceptions thrown while the handler runs here are caught; a task it submitted to the pool
  // is outside this try.
  try {
    handler(env, request);
  } catch (const std::exception& e) {
    // A payload of an unexpected shape must not end the desktop.
    request.reply(fail(plugin_command_name(plugin, cmd) + " failed: " + e.what()));
  }
}

}  // namespace zv::platform
