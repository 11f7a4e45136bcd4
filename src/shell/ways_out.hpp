#pragma once
// The ways out that do not pass through the tray's menu: closing a window and a quit signal.
// The desktop layer reports them and carries out what is decided here, apart from GTK, so a
// test sees each decision without a display.

namespace zv::shell {

enum class WayOut { CloseWindow, QuitSignal };

enum class WayOutAction {
  HideWindow,     // something stays on screen to come back with
  Quit,           // as the tray's Quit: refused, the window brought back, while a backend survives
  QuitUnrefused,  // the backends stopped as far as they can be, then the exit
  Nothing,        // the exit has begun already
};

struct DesktopState {
  bool tray_shown = false;
  bool other_window_shown = false;  // a window other than the one being closed
  bool exiting = false;
};

// A closed window is hidden while the tray icon or another window remains to come back with;
// without either, nothing would be left on screen to quit with, so closing it quits. A signal
// (a session's logout, `kill`, Ctrl+C) may not be refused.
WayOutAction way_out_action(WayOut way, const DesktopState& desktop);

}  // namespace zv::shell
