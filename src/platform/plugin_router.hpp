#pragma once
// Routing of the plug-in commands ("plugin:<name>|<cmd>") a page calls: every call is checked
// against the grants of the configuration (command, window label, the page being one of the
// application's own) before it runs; refused calls reject the page's promise.

#include <functional>
#include <memory>
#include <string>

#include "core/events.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/app_context.hpp"
#include "platform/plugin_host.hpp"
#include "shell/self_update.hpp"

namespace zv::platform {

struct PluginCaller {
  std::string label;                // the calling window
  bool local_page = false;          // the page is the application's own (app://)
  std::shared_ptr<EventSink> page;  // the calling page: its channels and events
};

using PluginReply = std::function<void(Result<Json>)>;

// Why a call is refused; success when the grants allow it.
Status check_plugin_grant(const AppContext& context, const std::string& label, bool local_page,
                          const std::string& plugin, const std::string& cmd);

// The settings of the self-update plug-in from the configuration, for the running program.
shell::UpdaterSettings updater_settings(const AppContext& context);

class PluginRouter {
 public:
  PluginRouter(const AppContext& context, PluginHost& host, shell::UpdaterSettings updater);
  ~PluginRouter();

  // Called on the GTK thread. `reply` runs once, on whatever thread the answer is ready.
  void route(const PluginCaller& caller, const std::string& plugin, const std::string& cmd,
             const Json& payload, PluginReply reply);

  struct State;

 private:
  const AppContext& context_;
  PluginHost& host_;
  std::shared_ptr<State> state_;
};

}  // namespace zv::platform
