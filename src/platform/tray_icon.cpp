#include "platform/tray_icon.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>

#include "data/file_helpers.hpp"
#include "platform/single_instance.hpp"
#include "platform/tray_fallback.hpp"
#include "shell/tray_menu.hpp"

namespace zv::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kIconName = "zelmorvin-velsario-tray";
constexpr const char* kItemKey = "zv-tray-item";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
// The bus is asked again after 1 s, then at growing intervals up to 16 s.
constexpr unsigned kBusRetrySeconds = 1;
constexpr unsigned kBusRetryMaxSeconds = 16;
// An indicator normally reaches the watcher within a round trip; one that has not after 5 s
// (then 10, 20 ... up to 80 s, for a machine that is merely slow) is made again.
constexpr unsigned kRegistrationSeconds = 5;
constexpr unsigned kRegistrationMaxSeconds = 80;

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

void remove_source(unsigned& id) {
  if (id) g_source_remove(id);
  id = 0;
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

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    // Cancelled: the tray is gone.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);
      return;
    }
    auto* tray = static_cast<TrayIcon*>(data);
    g_clear_object(&tray->bus_request_);
    if (bus) {
      tray->bus_answered(bus);
    } else {
      tray->bus_missing(error->message);
      g_error_free(error);
    }
  }

  static gboolean on_bus_retry(gpointer data) {
    auto* tray = static_cast<TrayIcon*>(data);
    tray->bus_retry_ = 0;
    tray->ask_for_bus();
    return G_SOURCE_REMOVE;
  }

  static void on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer data) {
    auto* tray = static_cast<TrayIcon*>(data);
    tray->watcher_present_ = true;
    tray->check_registration_after(kRegistrationSeconds);
  }

  static void on_watcher_vanished(GDBusConnection*, const char*, gpointer data) {
    auto* tray = static_cast<TrayIcon*>(data);
    tray->watcher_present_ = false;
    remove_source(tray->registration_check_);
  }

  static gboolean on_registration_check(gpointer data) {
    auto* tray = static_cast<TrayIcon*>(data);
    tray->registration_check_ = 0;
    if (tray->indicator_connected()) return G_SOURCE_REMOVE;
    std::cerr << "tray: the panel's watcher is on the session bus but the tray icon did not "
                 "reach it; making the icon again\n";
    tray->make_indicator();
    tray->check_registration_after(
        std::min(tray->registration_check_seconds_ * 2, kRegistrationMaxSeconds));
    return G_SOURCE_REMOVE;
  }
};

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(std::string_view icon_png,
                                                   MenuHandler on_menu_item,
                                                   IconHandler on_icon_activated) {
  if (icon_png.empty()) return fail("the tray needs the window icon");
  ZV_TRY(icon_dir, write_icon(icon_png));
  std::unique_ptr<TrayIcon> tray(
      new TrayIcon(icon_dir.string(), std::move(on_menu_item), std::move(on_icon_activated)));
  tray->ask_for_bus();
  return tray;
}

TrayIcon::TrayIcon(std::string icon_dir, MenuHandler on_menu_item, IconHandler on_icon_activated)
    : icon_dir_(std::move(icon_dir)),
      tooltip_(shell::kTrayDefaultTooltip),
      on_menu_item_(std::move(on_menu_item)),
      on_icon_activated_(std::move(on_icon_activated)) {}

TrayIcon::~TrayIcon() {
  if (bus_request_) {
    g_cancellable_cancel(bus_request_);
    g_object_unref(bus_request_);
  }
  remove_source(bus_retry_);
  remove_source(registration_check_);
  if (watcher_watch_) g_bus_unwatch_name(watcher_watch_);
  if (bus_) {
    if (bus_filter_) g_dbus_connection_remove_filter(bus_, bus_filter_);
    g_object_unref(bus_);
  }
  drop_indicator();
}

void TrayIcon::ask_for_bus() {
  bus_request_ = g_cancellable_new();
  g_bus_get(G_BUS_TYPE_SESSION, bus_request_, TrayIconCallbacks::on_bus, this);
}

void TrayIcon::bus_answered(GDBusConnection* bus) {
  if (bus_retry_seconds_)
    std::cerr << "tray: the session bus answers now; the tray icon joins the panel\n";
  bus_ = bus;
  bus_filter_ =
      g_dbus_connection_add_filter(bus_, TrayIconCallbacks::on_bus_message, nullptr, nullptr);
  make_indicator();
  watcher_watch_ = g_bus_watch_name_on_connection(
      bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, TrayIconCallbacks::on_watcher_appeared,
      TrayIconCallbacks::on_watcher_vanished, this, nullptr);
}

void TrayIcon::bus_missing(const std::string& why) {
  if (!bus_retry_seconds_)
    std::cerr << "tray: the session bus does not answer yet (" << why
              << "); the tray icon joins the panel once it does\n";
  // Meanwhile an indicator without a bus: on a panel with an XEmbed tray it docks its stand-in.
  if (!indicator_) make_indicator();
  bus_retry_seconds_ =
      bus_retry_seconds_ ? std::min(bus_retry_seconds_ * 2, kBusRetryMaxSeconds) : kBusRetrySeconds;
  bus_retry_ = g_timeout_add_seconds(bus_retry_seconds_, TrayIconCallbacks::on_bus_retry, this);
}

void TrayIcon::drop_indicator() {
  if (!indicator_) return;
  // Disposed outright: an indicator that lost its race keeps a reference to itself for good,
  // and its object on the bus would block the next one's. Its dispose releases the menu's
  // server without forgetting it, so the dispose that comes with the last reference would
  // release it once more: the server goes first, through the property, which forgets it.
  g_object_set(indicator_, "dbus-menu-server", nullptr, nullptr);
  g_object_run_dispose(G_OBJECT(indicator_));
  g_object_unref(indicator_);
  indicator_ = nullptr;
}

void TrayIcon::make_indicator() {
  drop_indicator();
  indicator_ = new_tray_indicator(shell::kTrayId, kIconName, icon_dir_.c_str());
  GtkWidget* menu = gtk_menu_new();
  GtkWidget* status_item = nullptr;
  for (const auto& item : shell::kTrayMenuItems) {
    GtkWidget* menu_item = gtk_menu_item_new_with_label(item.label);
    g_object_set_data(G_OBJECT(menu_item), kItemKey, const_cast<char*>(item.id));
    g_signal_connect(menu_item, "activate", G_CALLBACK(TrayIconCallbacks::on_item), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), menu_item);
    if (!status_item) status_item = menu_item;
  }
  gtk_widget_show_all(menu);
  app_indicator_set_menu(indicator_, GTK_MENU(menu));
  // The click on the icon itself (the host's secondary activation) arrives as this item's
  // activation, told apart by the bus filter.
  app_indicator_set_secondary_activate_target(indicator_, status_item);
  set_tooltip(tooltip_);
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

bool TrayIcon::indicator_connected() const {
  gboolean connected = FALSE;
  g_object_get(indicator_, "connected", &connected, nullptr);
  return connected;
}

void TrayIcon::check_registration_after(unsigned seconds) {
  if (registration_check_) return;
  registration_check_seconds_ = seconds;
  registration_check_ =
      g_timeout_add_seconds(seconds, TrayIconCallbacks::on_registration_check, this);
}

bool TrayIcon::shown() const {
  return watcher_present_ || (indicator_ && tray_fallback_docked(indicator_));
}

void TrayIcon::set_tooltip(const std::string& text) {
  tooltip_ = text;
  if (!indicator_) return;
  app_indicator_set_title(indicator_, text.c_str());
  app_indicator_set_icon_full(indicator_, kIconName, text.c_str());
}

}  // namespace zv::platform
