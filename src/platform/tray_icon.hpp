#pragma once
// The tray icon: an Ayatana AppIndicator (a StatusNotifierItem on D-Bus) with the application's
// menu. An indicator has no tooltip and no click of its own: the tooltip becomes its title (and
// the icon's accessible description), a primary click opens the menu, and the host's secondary
// activation (a middle click) is the click on the icon. Create and use on the GTK thread.
//
// The indicator library asks for the session bus once, as the indicator is made, and never
// again: one made before the bus answers stays off the panel for good, and one that learns of
// the panel's watcher before its own connection has arrived (two requests of the library race,
// and under load the wrong one wins) never registers either. So the indicator is made once the
// session bus answers (until then one without a bus stands in, and the bus is asked again), and
// made anew when the panel's watcher is on the bus but the indicator did not reach it.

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

  // Whether a panel shows the icon: the panel's watcher is on the session bus, or the stand-in
  // icon is docked in an XEmbed tray. Follows the panel as it comes and goes.
  bool shown() const;

 private:
  TrayIcon(std::string icon_dir, MenuHandler on_menu_item, IconHandler on_icon_activated);
  friend struct TrayIconCallbacks;

  void ask_for_bus();
  void bus_answered(GDBusConnection* bus);
  void bus_missing(const std::string& why);
  // A new indicator in place of the current one.
  void make_indicator();
  void drop_indicator();
  // Whether the indicator reached the panel's watcher.
  bool indicator_connected() const;
  void check_registration_after(unsigned seconds);

  const std::string icon_dir_;
  std::string tooltip_;
  MenuHandler on_menu_item_;
  IconHandler on_icon_activated_;
  AppIndicator* indicator_ = nullptr;
  GCancellable* bus_request_ = nullptr;  // while the session bus is asked for
  // The indicator can only activate a menu item on the icon's click, so a filter on the session
  // bus notes the click's request before the item's activation arrives.
  GDBusConnection* bus_ = nullptr;
  unsigned bus_filter_ = 0;
  unsigned watcher_watch_ = 0;  // the panel's watcher on the bus
  bool watcher_present_ = false;
  unsigned bus_retry_ = 0;  // timer: the next request for the bus
  unsigned bus_retry_seconds_ = 0;
  unsigned registration_check_ = 0;  // timer: whether the indicator reached the watcher
  unsigned registration_check_seconds_ = 0;
};

}  // namespace zv::platform
