#pragma once
// The plug-ins behind the router, one function per plug-in. Each answers through the request's
// reply, at once or later.

#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/plugin_router.hpp"
#include "shell/command.hpp"
#include "shell/update_manifest.hpp"

namespace zv::platform {

// Paths the native save dialog returned in this run: the only files the page may write.
class SavedPaths {
 public:
  void add(const std::string& path);
  bool contains(const std::string& path) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> paths_;
};

struct UpdaterState {
  shell::UpdaterSettings settings;
  std::mutex mutex;
  std::optional<shell::UpdateRelease> release;  // offered by the last check
  std::optional<std::string> package;           // downloaded and verified
  bool busy = false;                            // a download or install runs
};

struct PluginEnv {
  const AppContext& context;
  PluginHost& host;
  SavedPaths& saved_paths;
  std::shared_ptr<UpdaterState> updater;
};

struct PluginRequest {
  PluginCaller caller;
  std::string plugin;
  std::string cmd;
  shell::Call args;  // the payload, for the shell's argument decoders
  PluginReply reply;
};

void app_plugin(PluginEnv& env, PluginRequest& request);
void event_plugin(PluginEnv& env, PluginRequest& request);
void window_plugin(PluginEnv& env, PluginRequest& request);
void webview_plugin(PluginEnv& env, PluginRequest& request);
void dialog_plugin(PluginEnv& env, PluginRequest& request);
void fs_plugin(PluginEnv& env, PluginRequest& request);
void process_plugin(PluginEnv& env, PluginRequest& request);
void autostart_plugin(PluginEnv& env, PluginRequest& request);
void updater_plugin(PluginEnv& env, PluginRequest& request);

// "plugin:<name>|<cmd>"
std::string plugin_command_name(const std::string& plugin, const std::string& cmd);
// The answer for a granted command that this desktop shell does not offer.
Error plugin_unavailable(const PluginRequest& request);

// Option values of a page's object; a missing value or one of another type gives `fallback`.
std::string option_text(const Json& options, const char* key, std::string fallback = "");
bool option_flag(const Json& options, const char* key, bool fallback);

}  // namespace zv::platform
