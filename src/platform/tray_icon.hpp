#pragma once
// The tray icon: an Ayatana AppIndicator (a StatusNotifierItem on D-Bus) with the application's
// menu. An indicator has no tooltip and no click of its own: the tooltip becomes its title (and
// the icon's accessible description), a primary click opens the menu, and the host's secondary
// activation (a middle click) is the click on the icon. Create and use on the GTK thread.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"

typedef struct _AppIndicator AppIndicator;

namespace zv::platform {

class TrayIcon {
 public:
  using MenuHandler = std::function<void(const std::string& item_id)>;
  using IconHandler = std::function<void()>;

  // `icon_png`: the window icon, written to a private folder for the indicator's host to read.
  static Result<std::unique_ptr<TrayIcon>> create(std::string_view icon_png,
                                                  MenuHandler on_menu_item,
                                                  IconHandler on_icon_activated);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  void set_tooltip(const std::string& text);

 private:
  TrayIcon(AppIndicator* indicator, MenuHandler on_menu_item, IconHandler on_icon_activated);
  friend struct TrayIconCallbacks;

  AppIndicator* indicator_;
  MenuHandler on_menu_item_;
  IconHandler on_icon_activated_;
  // The indicator can only activate a menu item on the icon's click, so a filter on the session
  // bus notes the click's request before the item's activation arrives.
  GDBusConnection* bus_ = nullptr;
  unsigned bus_filter_ = 0;
};

}  // namespace zv::platform
