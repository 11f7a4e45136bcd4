#pragma once
// Quitting stops every backend this application is answerable for and exits only when none
// survives; the exit clean-up runs once the event loop has ended, however it ended.

#include <cstdint>
#include <string>
#include <vector>

#include "core/events.hpp"
#include "runtime/run_files.hpp"
#include "shell/desktop_host.hpp"

namespace zv::shell {

// What still ran after the quit's stop steps.
struct QuitSurvivors {
  std::vector<runtime::ServicePidEntry> services;  // recorded, not external, still running
  std::vector<uint32_t> orphans;                   // found by the second sweep
  bool empty() const { return services.empty() && orphans.empty(); }
};

// The managed child, the recorded services not marked external and the orphan backends are
// stopped; 600 ms later the recorded services are checked and the sweep runs again. Slow: run
// it off the GTK thread.
QuitSurvivors stop_backends_for_quit();

// The "quit_failed" message naming the survivors.
std::string quit_failed_message(const QuitSurvivors& survivors);

// The tray's quit: exits through the host when nothing survives; otherwise brings the main
// window back and tells the page ("open_status", then "quit_failed").
void run_quit(DesktopHost& host, EventSink& events);

// A quit that may not be refused (a signal: the session ends, `kill`, Ctrl+C): the same stop
// steps, then the exit whatever survived. Survivors are named on standard error and make the exit
// status 1; the exit clean-up then forces the recorded ones.
void run_quit_unrefused(DesktopHost& host);

// The end of the event loop: recorded backends not marked external are killed when they still
// are ours, their run files removed, and the orphan sweep runs. No HTTP shutdown.
void exit_cleanup();

}  // namespace zv::shell
