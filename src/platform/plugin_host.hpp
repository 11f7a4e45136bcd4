#pragma once
// What the plug-in commands ask of the desktop: windows, dialogs, per-window events and the end
// of the process. The GTK desktop implements it; tests use a stand-in. Every method is called on
// the GTK thread; dialog answers arrive later through their callback, on that thread too.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/app_context.hpp"

namespace zv::platform {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialogOptions {
  bool save = false;
  std::string title;
  bool directory = false;
  bool multiple = false;
  std::string default_path;
  std::vector<DialogFilter> filters;
};

enum class MessageButtons { Ok, OkCancel, YesNo };

struct MessageDialogOptions {
  std::string title;
  std::string message;
  std::string kind;  // "info", "warning" or "error"
  MessageButtons buttons = MessageButtons::Ok;
  std::string ok_label;      // empty: the standard label
  std::string cancel_label;  // empty: the standard label
};

class PluginHost {
 public:
  virtual ~PluginHost() = default;

  virtual std::vector<std::string> window_labels() = 0;
  virtual Status create_window(const WindowConfig& config) = 0;
  virtual Status focus_window(const std::string& label) = 0;
  // "light", "dark", or none to follow the system.
  virtual Status set_window_theme(const std::string& label, std::optional<std::string> theme) = 0;
  // The window plug-in's read-only queries ("inner_size", "is_visible", "title", ...).
  virtual Result<Json> window_query(const std::string& label, const std::string& query) = 0;
  // The window plug-in's granted changes ("set_size", "set_position", "close",
  // "internal_toggle_maximize").
  virtual Status window_change(const std::string& label, const std::string& change,
                               const Json& payload) = 0;

  // The chosen paths, empty when the user cancelled.
  using PathsCallback = std::function<void(std::vector<std::string>)>;
  virtual void file_dialog(const std::string& parent_label, const FileDialogOptions& options,
                           PathsCallback done) = 0;
  // true for OK/Yes.
  virtual void message_dialog(const std::string& parent_label, const MessageDialogOptions& options,
                              std::function<void(bool)> done) = 0;

  // An event for one window's page only.
  virtual void emit_to(const std::string& label, const std::string& event, const Json& payload) = 0;

  // Ends the event loop; the exit clean-up runs, then the process exits with `code` or starts
  // the program again.
  virtual void request_exit(int code, bool relaunch) = 0;
};

}  // namespace zv::platform
