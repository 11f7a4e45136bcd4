#pragma once
// The tray icon's menu and its actions, and its tooltip as the page reports the backend's
// health. The desktop layer builds the icon and runs these on the serial command thread.

#include <array>
#include <string>
#include <string_view>

#include "core/events.hpp"
#include "core/json.hpp"
#include "shell/desktop_host.hpp"

namespace zv::shell {

inline constexpr const char* kTrayId = "main_tray";
inline constexpr const char* kTrayDefaultTooltip = "Zelmorvin";

struct TrayMenuItem {
  const char* id;
  const char* label;
};

// The menu, in its order.
inline constexpr std::array<TrayMenuItem, 5> kTrayMenuItems{{
    {"open_status", "打开状态面板"},
    {"open_web", "打开网页版"},
    {"show", "显示窗口"},
    {"hide", "隐藏窗口"},
    {"quit", "退出（Quit）"},
}};

// The tooltip for a status the page reports ("alive", "degraded", "dead"; exact match).
std::string tray_tooltip_for_status(std::string_view status);

// The current workspace's web page on the loopback address.
std::string backend_web_url();

// A click on a menu item; unknown ids do nothing. "quit" runs the quit protocol.
void on_tray_menu_item(std::string_view id, DesktopHost& host, EventSink& events);
// A click on the tray icon itself: the main window is shown, unminimised and focused, then the
// page is told to open its status view.
void on_tray_icon_activated(DesktopHost& host, EventSink& events);

// The command: tooltip, and a notification when the backend is reported dead. Headless (no
// host) there is neither.
Json set_tray_backend_status(std::string_view status, DesktopHost* host);

}  // namespace zv::shell
