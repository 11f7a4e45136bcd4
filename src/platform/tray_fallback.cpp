/*
 * Subclasses `AppIndicator` as `ZvTrayIndicator` and overrides its class `fallback` and
 * `unfallback` hooks with a `GtkStatusIcon` that mirrors the indicator. `make_fallback` ties the
 * indicator's icon, status and theme-path signals to `show_state`. It routes the status icon's
 * clicks to the indicator's secondary target or menu and stores the icon on the indicator under
 * `kFallbackKey`. `drop_fallback` clears that key, disconnects and hides the icon, then releases
 * it. `tray_fallback_docked` reads the same key.
 */
#include "platform/tray_fallback.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <string>

// The status icon is deprecated, but it is the XEmbed tray's only client API.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace zv::platform {
namespace {

constexpr const char* kFallbackKey = "zv-fallback-icon";

// No fields of its own; the type exists to get a class whose hooks can be replaced.
struct TrayIndicator {
  AppIndicator parent;
};
struct TrayIndicatorClass {
  AppIndicatorClass parent_class;
};

void show_state(AppIndicator* indicator, GtkStatusIcon* icon) {
  const char* name = app_indicator_get_icon(indicator);
  const char* dir = app_indicator_get_icon_theme_path(indicator);
  // For example, dir `/x/tray` and name `zelmorvin-velsario-tray` give
  // `/x/tray/zelmorvin-velsario-tray.png`. A missing file falls back to a theme lookup by name.
  std::string file = std::string(dir ? dir : "") + "/" + (name ? name : "") + ".png";
  if (dir && name && g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR))
    gtk_status_icon_set_from_file(icon, file.c_str());
  else if (name)
    gtk_status_icon_set_from_icon_name(icon, name);
  gtk_status_icon_set_tooltip_text(icon, app_indicator_get_title(indicator));
  // A passive indicator hides the icon; active or attention shows it.
  gtk_status_icon_set_visible(icon,
                              app_indicator_get_status(indicator) != APP_INDICATOR_STATUS_PASSIVE);
}

void on_changed(AppIndicator* indicator, gpointer icon) {
  show_state(indicator, GTK_STATUS_ICON(icon));
}

// Same as `on_changed` for signals that carry a string argument, which is ignored.
void on_changed_to(AppIndicator* indicator, const char*, gpointer icon) {
  show_state(indicator, GTK_STATUS_ICON(icon));
}

// A click on the icon is the indicator's secondary activation; without a target, the menu.
void on_activate(GtkStatusIcon*, gpointer indicator) {
  auto* self = static_cast<AppIndicator*>(indicator);
  if (GtkWidget* target = app_indicator_get_secondary_activate_target(self)) {
    gtk_menu_item_activate(GTK_MENU_ITEM(target));
  } else if (GtkMenu* menu = app_indicator_get_menu(self)) {
    gtk_menu_popup_at_pointer(menu, nullptr);
  }
}

void on_popup_menu(GtkStatusIcon*, guint, guint, gpointer indicator) {
  if (GtkMenu* menu = app_indicator_get_menu(static_cast<AppIndicator*>(indicator)))
    gtk_menu_popup_at_pointer(menu, nullptr);
}

GtkStatusIcon* make_fallback(AppIndicator* indicator) {
  GtkStatusIcon* icon = gtk_status_icon_new();
  gtk_status_icon_set_title(icon, app_indicator_get_title(indicator));
  g_signal_connect(indicator, APP_INDICATOR_SIGNAL_NEW_ICON, G_CALLBACK(on_changed), icon);
  g_signal_connect(indicator, APP_INDICATOR_SIGNAL_NEW_STATUS, G_CALLBACK(on_changed_to), icon);
  g_signal_connect(indicator, APP_INDICATOR_SIGNAL_NEW_ICON_THEME_PATH, G_CALLBACK(on_changed_to),
                   icon);
  g_signal_connect(icon, "activate", G_CALLBACK(on_activate), indicator);
  g_signal_connect(icon, "popup-menu", G_CALLBACK(on_popup_menu), indicator);
  show_state(indicator, icon);
  // `tray_fallback_docked` finds the icon through this key.
  g_object_set_data(G_OBJECT(indicator), kFallbackKey, icon);
  return icon;
}

void drop_fallback(AppIndicator* indicator, GtkStatusIcon* icon) {
  g_object_set_data(G_OBJECT(indicator), kFallbackKey, nullptr);
  // Disconnects every indicator handler whose user data is this icon, that is, the three
  // `make_fallback` connected.
  g_signal_handlers_disconnect_by_data(indicator, icon);
  gtk_status_icon_set_visible(icon, FALSE);
  // Releases the reference `gtk_status_icon_new` returned.
  g_object_unref(icon);
}

GType tray_indicator_type() {
  // A function-local static, so the type is registered once, on the first call.
  static GType type = [] {
    GTypeInfo info{};
    info.class_size = sizeof(TrayIndicatorClass);
    info.class_init = [](gpointer klass, gpointer) {
      auto* indicator_class = static_cast<AppIndicatorClass*>(klass);
      indicator_class->fallback = make_fallback;
      indicator_class->unfallback = drop_fallback;
    };
    info.instance_size = sizeof(TrayIndicator);
    return g_type_register_static(APP_INDICATOR_TYPE, "ZvTrayIndicator", &info, GTypeFlags(0));
  }();
  return type;
}

}  // namespace

AppIndicator* new_tray_indicator(const char* id, const char* icon_name, const char* icon_dir) {
  // The icon-theme-path set here is what `show_state` reads to find the PNG.
  return APP_INDICATOR(g_object_new(tray_indicator_type(), "id", id, "category",
                                    "ApplicationStatus", "icon-name", icon_name, "icon-theme-path",
                                    icon_dir, nullptr));
}

bool tray_fallback_docked(AppIndicator* indicator) {
  auto* icon = static_cast<GtkStatusIcon*>(g_object_get_data(G_OBJECT(indicator), kFallbackKey));
  return icon && gtk_status_icon_is_embedded(icon);
}

}  // namespace zv::platform

#pragma GCC diagnostic pop
