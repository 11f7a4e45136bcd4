/*
 * Turns SIGTERM, SIGINT and SIGHUP into GLib main-loop sources that share one `Watch`, so
 * `on_quit` runs as a main-loop callback rather than inside a signal handler. The first signal to
 * fire removes the other sources, restores the default actions and calls `on_quit` once.
 */
#include "platform/quit_signals.hpp"

#include <glib-unix.h>

#include <array>
#include <csignal>
#include <cstring>
#include <iostream>

namespace zv::platform {

namespace {

constexpr std::array<int, 3> kQuitSignals{SIGTERM, SIGINT, SIGHUP};

struct Watch {
  std::function<void()> on_quit;
  // Source ids in the same order as `kQuitSignals`; zero means no source.
  std::array<unsigned, kQuitSignals.size()> sources{};
};

Watch& watch() {
  static Watch w;
  return w;
}

gboolean on_signal(gpointer data) {
  const int signal = GPOINTER_TO_INT(data);
  auto& w = watch();
  // The other watches go, and the default action comes back: the next signal is not caught.
  for (size_t i = 0; i < kQuitSignals.size(); ++i) {
    // The firing source is skipped because it removes itself by returning `G_SOURCE_REMOVE`.
    if (kQuitSignals[i] != signal && w.sources[i]) g_source_remove(w.sources[i]);
    w.sources[i] = 0;
  }
  for (int s : kQuitSignals) std::signal(s, SIG_DFL);
  std::cerr << "quit: " << strsignal(signal) << " received; stopping the backend and ending (a "
            << "second signal ends at once)\n";
  if (w.on_quit) w.on_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

void watch_quit_signals(std::function<void()> on_quit) {
  auto& w = watch();
  w.on_quit = std::move(on_quit);
  for (size_t i = 0; i < kQuitSignals.size(); ++i)
    w.sources[i] = g_unix_signal_add(kQuitSignals[i], on_signal, GINT_TO_POINTER(kQuitSignals[i]));
}

}  // namespace zv::platform
