#pragma once
// The one web context every window, scheme and automation session of the program uses.

typedef struct _WebKitWebContext WebKitWebContext;

namespace zv::platform {

// How often the engine's web process measures its own memory. Each measurement parses the
// whole of /proc/self/smaps on the page's main thread (40-60 ms for a web process's ~1,700
// mappings), so at the engine's 30 s the page drops frames twice a minute. The engine's
// system-wide monitor still tells the page about memory pressure between measurements.
inline constexpr double kPageMemoryPollSeconds = 300;

// Created on first use, on the GTK thread, before any web view exists; lives as long as the
// process.
WebKitWebContext* app_web_context();

}  // namespace zv::platform
