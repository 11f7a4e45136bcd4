#pragma once
// The tray icon: an Ayatana AppIndicator (a StatusNotifierItem on D-Bus) with the application's
// menu. An indicator has no tooltip and no click of its own: the tooltip becomes its title (and
// the icon's accessible description), and the host's secondary activation (a middle click)
// stands for the click on the icon. Create and use on the GTK thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"

typedef struct _AppIndicator AppIndicator;

namespace zv::platform {

class TrayIcon {
 public:
  struct Handlers {
    std::function<void(const std::string& item_id)> on_menu_item;
    std::function<void()> on_icon_activated;
  };

  // `icon_png`: the window icon, written to a private folder for the indicator's host to read.
  static Result<std::unique_ptr<TrayIcon>> create(std::string_view icon_png, Handlers handlers);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  void set_tooltip(const std::string& text);

 private:
  TrayIcon(AppIndicator* indicator, Handlers handlers);
  friend struct TrayIconCallbacks;

  AppIndicator* indicator_;
  Handlers handlers_;
};

}  // namespace zv::platform
