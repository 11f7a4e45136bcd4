/*
 * A fake PluginHost for router tests. Each override appends its arguments to a public vector that
 * tests read afterwards. create_window also adds the new label to labels, so a later window_labels
 * call sees it. Both dialog calls invoke their done callback at once, with dialog_answer or
 * message_answer, so a routed dialog command completes inside the call. window_query echoes its
 * label and query back as JSON, and window_change does nothing.
 */
#pragma once
// A stand-in desktop for the plug-in router: windows are labels, dialogs answer what the test
// chose, and every request is recorded.

#include <string>
#include <vector>

#include "platform/plugin_host.hpp"

namespace zv::test {

class FakePluginHost : public platform::PluginHost {
 public:
  // Starts with the main window only; tests may replace this list to simulate other open windows.
  std::vector<std::string> labels{"main"};
  std::vector<platform::WindowConfig> created;
  std::vector<std::string> focused;
  std::vector<std::pair<std::string, std::optional<std::string>>> themes;
  std::vector<platform::FileDialogOptions> file_dialogs;
  std::vector<std::string> dialog_answer;  // paths the next file dialog returns
  std::vector<platform::MessageDialogOptions> message_dialogs;
  bool message_answer = true;
  std::vector<std::tuple<std::string, std::string, Json>> emitted_to;
  // Pairs of (exit code, relaunch), in the order requests arrived.
  std::vector<std::pair<int, bool>> exits;

  std::vector<std::string> window_labels() override { return labels; }
  Status create_window(const platform::WindowConfig& config) override {
    created.push_back(config);
    labels.push_back(config.label);
    return {};
  }
  Status focus_window(const std::string& label) override {
    focused.push_back(label);
    return {};
  }
  Status set_window_theme(const std::string& label, std::optional<std::string> theme) override {
    themes.emplace_back(label, theme);
    return {};
  }
  Result<Json> window_query(const std::string& label, const std::string& query) override {
    return Json{{"label", label}, {"query", query}};
  }
  Status window_change(const std::string&, const std::string&, const Json&) override { return {}; }
  void file_dialog(const std::string&, const platform::FileDialogOptions& options,
                   PathsCallback done) override {
    file_dialogs.push_back(options);
    // The callback runs before file_dialog returns; an empty dialog_answer stands for a cancelled
    // dialog.
    done(dialog_answer);
  }
  void message_dialog(const std::string&, const platform::MessageDialogOptions& options,
                      std::function<void(bool)> done) override {
    message_dialogs.push_back(options);
    done(message_answer);
  }
  void emit_to(const std::string& label, const std::string& event, const Json& payload) override {
    emitted_to.emplace_back(label, event, payload);
  }
  void request_exit(int code, bool relaunch) override { exits.emplace_back(code, relaunch); }
};

}  // namespace zv::test
