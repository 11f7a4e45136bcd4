#pragma once
// An indicator whose stand-in icon, on a desktop with only an XEmbed tray (no StatusNotifier
// host), is a plain status icon that is never renamed: renaming a status icon re-creates its
// docked window, which GDK reports as a thaw without a freeze at every start.

typedef struct _AppIndicator AppIndicator;

namespace zv::platform {

// Like app_indicator_new_with_path with the application-status category.
AppIndicator* new_tray_indicator(const char* id, const char* icon_name, const char* icon_dir);

// Whether the indicator's stand-in icon is docked in an XEmbed tray.
bool tray_fallback_docked(AppIndicator* indicator);

}  // namespace zv::platform
