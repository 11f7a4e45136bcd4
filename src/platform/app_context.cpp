/*
 * Parses the compiled-in JSON configuration into an AppContext, copying identity, window settings,
 * capabilities, asset scope and updater settings, then requires a window icon and an embedded page
 * for each window. Required keys are read with `at`; only `local` and the asset protocol's
 * `enable` have defaults.
 */
#include "platform/app_context.hpp"

#include <stdexcept>

#include "platform/asset_lookup.hpp"

namespace zv::platform {

AppContext build_app_context(const AssetTable& assets) {
  Json config = Json::parse(app_config_json());
  AppContext context;
  context.product_name = config.at("productName");
  context.version = config.at("version");
  context.identifier = config.at("identifier");
  for (const Json& w : config.at("windows")) {
    WindowConfig window;
    window.label = w.at("label");
    window.url = w.at("url");
    window.title = w.at("title");
    window.width = w.at("width");
    window.height = w.at("height");
    window.min_width = w.at("minWidth");
    window.min_height = w.at("minHeight");
    window.resizable = w.at("resizable");
    window.visible = w.at("visible");
    window.decorations = w.at("decorations");
    context.windows.push_back(std::move(window));
  }
  for (const Json& c : config.at("security").at("capabilities")) {
    Capability capability;
    capability.windows = c.at("windows").get<std::vector<std::string>>();
    // A capability without "local" is treated as limited to the application's own pages.
    capability.local = c.value("local", true);
    capability.permissions = c.at("permissions");
    context.capabilities.push_back(std::move(capability));
  }
  const Json& assets_config = config.at("security").at("assetProtocol");
  // With the asset protocol disabled or its "enable" key absent, the scope stays empty and "scope"
  // is not read.
  if (assets_config.value("enable", false))
    context.asset_scope = assets_config.at("scope").get<std::vector<std::string>>();
  context.updater = config.at("plugins").at("updater");
  context.window_icon_png = window_icon_png();
  if (context.window_icon_png.empty()) throw std::runtime_error("the window icon is missing");
  // Only a pointer to `assets` is kept, so the table must outlive the context.
  context.assets = &assets;
  for (const auto& window : context.windows)
    if (!find_asset(assets, "/" + window.url))
      throw std::runtime_error("the front end has no page " + window.url);
  return context;
}

}  // namespace zv::platform
