#pragma once
// Start-up decisions that need no display: launch options, the proxy bypass, and the steps of
// the start-up hook (reconciliation, version check, backend auto-start).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/events.hpp"
#include "core/result.hpp"
#include "shell/desktop_host.hpp"

namespace zv::shell {

struct LaunchOptions {
  bool background = false;
  bool first_run = false;
  bool clean_venv = false;
  bool clean_runtime = false;
};

// `args` as the process got them, program path first.
LaunchOptions parse_launch_options(const std::vector<std::string>& args);

// Payload of "app-launch-mode".
std::string launch_mode(const LaunchOptions& options);

// The value a proxy-exclusion variable must take so loopback requests go direct; none when
// `value` already names 127.0.0.1.
std::optional<std::string> loopback_bypass_value(const std::optional<std::string>& value);
// Applies it to NO_PROXY and no_proxy. Call before any thread starts.
void add_loopback_proxy_bypass();

// Maintenance mode: with --clean-env cleans and gives the exit status; none otherwise.
std::optional<int> run_maintenance_mode(const LaunchOptions& options);

// The hook after the main window exists: reconciliation, migration, the tray, launch-at-login
// repair, "app-launch-mode", hiding under --background, and the backend auto-start. A move an
// earlier run was killed in is settled on a thread of its own (the copy it takes back may be
// large), the page answered meanwhile; what reads the data root comes after it there.
Status run_startup_hook(const LaunchOptions& options, const std::string& app_version,
                        EventSink& events, DesktopHost& host);

// Waits for the start's settling, when one runs, before the program ends: `events` must outlive
// it.
void wait_for_start_settling();

}  // namespace zv::shell
