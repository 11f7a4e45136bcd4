#include "platform/tray_icon.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <atomic>
#include <filesystem>

#include "data/file_helpers.hpp"
#include "platform/single_instance.hpp"
#include "platform/tray_fallback.hpp"
#include "shell/tray_menu.hpp"

namespace zv::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kIconName = "zelmorvin-velsario-tray";
constexpr const char* kItemKey = "zv-tray-item";

// Set by the bus filter, which may still run for a moment after its removal, so it touches no
// object of the tray's.
std::atomic<bool> icon_click_pending{false};

Result<fs::path> write_icon(std::string_view png) {
  fs::path dir = SingleInstance::instance_dir() / "tray";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail("tray icon folder " + dir.string() + ": " + ec.message());
  fs::permissions(dir, fs::perms::owner_all, ec);
  ZV_CHECK(data::write_file_atomic(dir / (std::string(kIconName) + ".png"), png, 0600));
  return dir;
}

}  // namespace

struct TrayIconCallbacks {
  static void on_item(GtkMenuItem* item, gpointer data) {
    auto* tray = static_cast<TrayIcon*>(data);
    auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemKey));
    if (icon_click_pending.exchange(false) &&
        GTK_WIDGET(item) == app_indicator_get_secondary_activate_target(tray->indicator_)) {
      tray->on_icon_activated_();
      return;
    }
    tray->on_menu_item_(id);
  }

  // Runs on the bus's worker thread for every incoming message; only looks.
  static GDBusMessage* on_bus_message(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                      gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
      const char* member = g_dbus_message_get_member(message);
      if (member && (g_str_equal(member, "SecondaryActivate") ||
                     g_str_equal(member, "XAyatanaSecondaryActivate"))) {
        icon_click_pending = true;
      }
    }
    return message;
  }
};

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(std::string_view icon_png,
                                                   MenuHandler on_menu_item,
                                                   IconHandler on_icon_activated) {
  if (icon_png.empty()) return fail("the tray needs the window icon");
  ZV_TRY(icon_dir, write_icon(icon_png));
  AppIndicator* indicator = new_tray_indicator(shell::kTrayId, kIconName, icon_dir.c_str());
  if (!indicator) return fail("cannot create the tray icon");
  std::unique_ptr<TrayIcon> tray(
      new TrayIcon(indicator, std::move(on_menu_item), std::move(on_icon_activated)));
  // The indicator talks on the shared session connection; without one there is no click.
  tray->bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (tray->bus_) {
    tray->bus_filter_ = g_dbus_connection_add_filter(tray->bus_, TrayIconCallbacks::on_bus_message,
                                                     nullptr, nullptr);
  }

  GtkWidget* menu = gtk_menu_new();
  GtkWidget* status_item = nullptr;
  for (const auto& item : shell::kTrayMenuItems) {
    GtkWidget* menu_item = gtk_menu_item_new_with_label(item.label);
    g_object_set_data(G_OBJECT(menu_item), kItemKey, const_cast<char*>(item.id));
    g_signal_connect(menu_item, "activate", G_CALLBACK(TrayIconCallbacks::on_item), tray.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), menu_item);
    if (!status_item) status_item = menu_item;
  }
  gtk_widget_show_all(menu);
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  // The click on the icon itself (the host's secondary activation) arrives as this item's
  // activation, told apart by the bus filter.
  app_indicator_set_secondary_activate_target(indicator, status_item);
  tray->set_tooltip(shell::kTrayDefaultTooltip);
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

TrayIcon::TrayIcon(AppIndicator* indicator, MenuHandler on_menu_item, IconHandler on_icon_activated)
    : indicator_(indicator),
      on_menu_item_(std::move(on_menu_item)),
      on_icon_activated_(std::move(on_icon_activated)) {}

TrayIcon::~TrayIcon() {
  if (bus_) {
    if (bus_filter_) g_dbus_connection_remove_filter(bus_, bus_filter_);
    g_object_unref(bus_);
  }
  g_object_unref(indicator_);
}

void TrayIcon::set_tooltip(const std::string& text) {
  app_indicator_set_title(indicator_, text.c_str());
  app_indicator_set_icon_full(indicator_, kIconName, text.c_str());
}

}  // namespace zv::platform
