/*
 * Builds the program's one web context on the first call, with memory-pressure settings polling
 * every kPageMemoryPollSeconds; every later call returns that same object.
 */
#include "platform/web_context.hpp"

#include <webkit2/webkit2.h>

namespace zv::platform {

WebKitWebContext* app_web_context() {
  static WebKitWebContext* const context = [] {
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_poll_interval(settings, kPageMemoryPollSeconds);
    auto* made = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings, nullptr));
    webkit_memory_pressure_settings_free(settings);
    return made;
  }();
  return context;
}

}  // namespace zv::platform
