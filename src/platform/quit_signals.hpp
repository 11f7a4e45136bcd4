#pragma once
// SIGTERM (a session's logout, `kill`), SIGINT and SIGHUP ask the program to quit: the first one
// runs `on_quit` from the GTK main loop; from then on the three signals have their default
// action again, so a second one ends the process at once, whatever the program is doing.

#include <functional>

namespace zv::platform {

// GTK thread, before the main loop runs; once.
void watch_quit_signals(std::function<void()> on_quit);

}  // namespace zv::platform
