#include "shell/ways_out.hpp"

namespace zv::shell {

WayOutAction way_out_action(WayOut way, const DesktopState& desktop) {
  if (way == WayOut::CloseWindow && (desktop.tray_shown || desktop.other_window_shown))
    return WayOutAction::HideWindow;
  if (desktop.exiting) return WayOutAction::Nothing;
  return way == WayOut::CloseWindow ? WayOutAction::Quit : WayOutAction::QuitUnrefused;
}

}  // namespace zv::shell
