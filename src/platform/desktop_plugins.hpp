#pragma once
// The GTK side of the plug-in commands: windows, native dialogs, the theme, per-window events,
// drag and drop of files onto a web view, and the end of the process. Owned by the desktop;
// every method runs on the GTK thread.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/plugin_host.hpp"
#include "platform/plugin_router.hpp"

struct _WebKitWebView;

namespace zv::platform {

class DesktopApp;

class DesktopPlugins : public PluginHost {
 public:
  DesktopPlugins(DesktopApp& app, const AppContext& context);
  ~DesktopPlugins() override;

  void route(const PluginCaller& caller, const std::string& plugin, const std::string& cmd,
             const Json& payload, PluginReply reply);

  // Every new window's web view reports files dragged onto it.
  void watch_drag_drop(const std::string& label, _WebKitWebView* view);

  std::vector<std::string> window_labels() override;
  Status create_window(const WindowConfig& config) override;
  Status focus_window(const std::string& label) override;
  Status set_window_theme(const std::string& label, std::optional<std::string> theme) override;
  Result<Json> window_query(const std::string& label, const std::string& query) override;
  Status window_change(const std::string& label, const std::string& change,
                       const Json& payload) override;
  void file_dialog(const std::string& parent_label, const FileDialogOptions& options,
                   PathsCallback done) override;
  void message_dialog(const std::string& parent_label, const MessageDialogOptions& options,
                      std::function<void(bool)> done) override;
  void emit_to(const std::string& label, const std::string& event, const Json& payload) override;
  void request_exit(int code, bool relaunch) override;

  struct DragState;

 private:
  DesktopApp& app_;
  PluginRouter router_;
  std::map<std::string, std::unique_ptr<DragState>> drags_;
  std::optional<bool> system_prefers_dark_;  // before the page chose a theme
};

}  // namespace zv::platform
