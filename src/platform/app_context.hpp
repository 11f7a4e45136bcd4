#pragma once
// The application context: the configuration compiled into the program (identity, windows,
// grants), the embedded front end and the window icon, checked once at start.

#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "platform/asset_table.hpp"

namespace zv::platform {

struct WindowConfig {
  std::string label;
  std::string url;  // page of the embedded front end, e.g. "index.html"
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool resizable = true;
  bool visible = true;
  bool decorations = true;
  bool center = false;
};

struct Capability {
  std::vector<std::string> windows;  // window-label patterns
  bool local = true;                 // granted to the application's own pages only
  Json permissions;                  // plug-in name -> allowed command names
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::vector<Capability> capabilities;
  std::vector<std::string> asset_scope;  // path patterns the asset:// scheme serves
  Json updater;  // settings of the self-update plug-in
  std::string_view window_icon_png;
  const AssetTable* assets = nullptr;
};

// The configuration compiled into the program (config/app.json) and the icon.
std::string_view app_config_json();
std::string_view window_icon_png();

// Throws when the compiled-in configuration or front end is unusable.
AppContext build_app_context(const AssetTable& assets);

}  // namespace zv::platform
