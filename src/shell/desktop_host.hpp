#pragma once
// What commands may ask of the desktop (windows, tray). The desktop layer implements it; headless
// runs (tests, zv-invoke) have none, and the commands that need it answer that it is missing.

#include <string>

#include "core/result.hpp"

namespace zv::shell {

class DesktopHost {
 public:
  virtual ~DesktopHost() = default;
  // Window requests by label, from any thread; false when no window has that label.
  // Shows, unminimises and focuses the window.
  virtual bool show_window(const std::string& label) = 0;
  // Shows and focuses the window; a minimised one stays minimised.
  virtual bool show_and_focus_window(const std::string& label) = 0;
  virtual bool hide_window(const std::string& label) = 0;
  // Shows (without focusing) or hides the window and waits for the framework's answer: false
  // when no window has that label, the framework's error text when it failed.
  virtual Result<bool> set_window_visible(const std::string& label, bool visible) = 0;
  // Lets the pointer move the window while its button stays down; the framework's error text.
  virtual Status start_dragging(const std::string& label) = 0;

  // Builds the tray icon once at start-up; a failure ends the start-up.
  virtual Status setup_tray() = 0;
  // False when there is no tray icon.
  virtual bool set_tray_tooltip(const std::string& text) = 0;
  // A desktop notification; failures are ignored.
  virtual void notify(const std::string& title, const std::string& body) = 0;
  // Ends the event loop; the exit clean-up runs and the process exits with status 0.
  virtual void exit_application() = 0;
};

}  // namespace zv::shell
