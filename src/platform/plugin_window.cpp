// The window and web-view plug-ins: window list, focus, theme, the granted queries and changes,
// and new windows showing a page of the application.
#include <algorithm>
#include <cctype>
#include <span>

#include "platform/plugin_handlers.hpp"
#include "platform/window_page_url.hpp"
#include "shell/args.hpp"

namespace zv::platform {
namespace {

// Queries the page may name directly; each is passed to the host with the command name as the
// query.
constexpr std::string_view kQueries[] = {"scale_factor",
                                         "inner_position",
                                         "outer_position",
                                         "inner_size",
                                         "outer_size",
                                         "is_fullscreen",
                                         "is_minimized",
                                         "is_maximized",
                                         "is_focused",
                                         "is_decorated",
                                         "is_resizable",
                                         "is_maximizable",
                                         "is_minimizable",
                                         "is_closable",
                                         "is_visible",
                                         "is_enabled",
                                         "is_always_on_top",
                                         "title",
                                         "theme",
                                         "current_monitor",
                                         "primary_monitor",
                                         "monitor_from_point",
                                         "available_monitors",
                                         "cursor_position"};
// Changes passed to the host with the whole payload; any other window command that is not listed
// here or handled above answers as unavailable.
constexpr std::string_view kChanges[] = {"set_size", "set_position", "close",
                                         "internal_toggle_maximize"};

// A linear search, fine for lists this short.
bool one_of(std::string_view name, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The window a call is about: `label` of the payload, else the calling window.
Result<std::string> subject_label(const PluginRequest& request) {
  // An error reading "label" answers the call; an absent label means the calling window.
  ZV_TRY(label, shell::arg_opt_text(request.args, "label"));
  return label.value_or(request.caller.label);
}

// The same character rule as event names; an empty label is refused.
bool valid_label(const std::string& label) {
  return !label.empty() && std::all_of(label.begin(), label.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

// Non-numbers and values below 1 give the fallback, NaN included since the comparison is negated;
// larger values are capped at 16384 and truncated, so 1024.7 gives 1024.
int size_option(const Json& options, const char* key, int fallback) {
  auto it = options.find(key);
  if (it == options.end() || !it->is_number() || !(it->get<double>() >= 1)) return fallback;
  return static_cast<int>(std::min(it->get<double>(), 16384.0));
}

Result<WindowConfig> webview_window_config(const Json& payload) {
  auto it = payload.find("options");
  if (it == payload.end() || !it->is_object())
    return fail("invalid args `options` for command `create_webview_window`: expected an object");
  const Json& options = *it;
  WindowConfig config;
  // A missing label reads as empty and fails validation, so every new window must name one.
  config.label = option_text(options, "label");
  if (!valid_label(config.label))
    return fail("invalid window label `" + config.label +
                "`: only letters, digits and \"-\", \"/\", \":\", \"_\" are allowed");
  // The url goes through window_page_url, and its error refuses the whole request.
  auto url = window_page_url(option_text(options, "url"));
  if (!url) return std::move(url).take_error();
  config.url = *url;
  // The title defaults to the label and the size to 800 by 600; the window is resizable, decorated
  // and visible and not centred unless the options say otherwise.
  config.title = option_text(options, "title", config.label);
  config.width = size_option(options, "width", 800);
  config.height = size_option(options, "height", 600);
  config.resizable = option_flag(options, "resizable", true);
  config.decorations = option_flag(options, "decorations", true);
  config.center = option_flag(options, "center", false);
  config.visible = option_flag(options, "visible", true);
  return config;
}

Json labels_json(PluginHost& host) {
  Json labels = Json::array();
  for (const auto& label : host.window_labels()) labels.push_back(label);
  return labels;
}

}  // namespace

void window_plugin(PluginEnv& env, PluginRequest& request) {
  const std::string& cmd = request.cmd;
  // get_all_windows needs no label and lists the labels the host reports.
  if (cmd == "get_all_windows") return request.reply(labels_json(env.host));
  auto label = subject_label(request);
  if (!label) return request.reply(std::move(label).take_error());
  // Turns a host status into null or its error.
  auto done = [&](Status status) {
    request.reply(status ? Result<Json>(Json(nullptr))
                         : Result<Json>(std::move(status).take_error()));
  };
  if (cmd == "set_focus") return done(env.host.focus_window(*label));
  if (cmd == "set_theme") {
    auto theme = shell::arg_opt_text(request.args, "theme");
    if (!theme) return request.reply(std::move(theme).take_error());
    // Only "light", "dark" or no theme are accepted; no theme means following the system.
    if (*theme && **theme != "light" && **theme != "dark")
      return request.reply(
          fail("invalid theme `" + **theme + "`: expected \"light\", \"dark\" or null"));
    return done(env.host.set_window_theme(*label, *theme));
  }
  // A query answers whatever the host returns for that window; a change answers null on success.
  if (one_of(cmd, kQueries)) return request.reply(env.host.window_query(*label, cmd));
  if (one_of(cmd, kChanges))
    return done(env.host.window_change(*label, cmd, request.args.payload.json));
  request.reply(plugin_unavailable(request));
}

void webview_plugin(PluginEnv& env, PluginRequest& request) {
  const std::string& cmd = request.cmd;
  // Answers with the same window labels as get_all_windows.
  if (cmd == "get_all_webviews") return request.reply(labels_json(env.host));
  if (cmd == "create_webview_window") {
    auto config = webview_window_config(request.args.payload.json);
    if (!config) return request.reply(std::move(config).take_error());
    auto labels = env.host.window_labels();
    // Labels must be unique: an existing label is refused before the host is asked to create
    // anything.
    if (std::find(labels.begin(), labels.end(), config->label) != labels.end())
      return request.reply(fail("a window with label `" + config->label + "` already exists"));
    auto created = env.host.create_window(*config);
    return request.reply(created ? Result<Json>(Json(nullptr))
                                 : Result<Json>(std::move(created).take_error()));
  }
  request.reply(plugin_unavailable(request));
}

}  // namespace zv::platform
