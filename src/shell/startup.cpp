/*
 * Turns the command line into launch options and runs the start-up hook. When a move of the data
 * root is pending, one background thread settles it, reconciles the run files, migrates the state
 * file and starts the backend, in that order, while the tray and window are set up. Otherwise
 * reconciliation and migration run inline before the tray, and the backend check runs after it.
 * wait_for_start_settling joins that thread before the program ends.
 */
#include "shell/startup.hpp"

#include <cstdlib>
#include <iostream>
#include <thread>

#include "data/app_log.hpp"
#include "data/paths.hpp"
#include "data/root_move/root_move.hpp"
#include "data/state_file.hpp"
#include "data/state_migration.hpp"
#include "shell/app_flags.hpp"
#include "shell/cli_settle.hpp"
#include "shell/launch_at_login.hpp"
#include "shell/start_notice.hpp"
#include "shell/startup_backend.hpp"

namespace zv::shell {

LaunchOptions parse_launch_options(const std::vector<std::string>& args) {
  LaunchOptions options;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--background") options.background = true;
    if (args[i] == "--first-run") options.first_run = true;
  }
  // Only the words after the first --clean-env count, up to the next option.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "--clean-env") continue;
    // Example: `app --clean-env venv runtime --background` sets both clean flags and stops at
    // --background. The break means a second --clean-env is never read.
    for (size_t j = i + 1; j < args.size() && !args[j].starts_with("--"); ++j) {
      if (args[j] == "venv") options.clean_venv = true;
      if (args[j] == "runtime") options.clean_runtime = true;
    }
    break;
  }
  return options;
}

std::string launch_mode(const LaunchOptions& options) {
  return options.first_run ? "first-run" : "normal";
}

std::optional<std::string> loopback_bypass_value(const std::optional<std::string>& value) {
  constexpr const char* kLoopback = "localhost,127.0.0.1";
  if (!value || value->empty()) return std::string(kLoopback);
  if (value->find("127.0.0.1") != std::string::npos) return std::nullopt;
  return *value + "," + kLoopback;
}

void add_loopback_proxy_bypass() {
  for (const char* name : {"NO_PROXY", "no_proxy"}) {
    const char* current = std::getenv(name);
    auto value =
        loopback_bypass_value(current ? std::optional<std::string>(current) : std::nullopt);
    if (value) ::setenv(name, value->c_str(), 1);
  }
}

std::optional<int> run_maintenance_mode(const LaunchOptions& options) {
  if (!options.clean_venv && !options.clean_runtime) return std::nullopt;
  auto cleaned = cleanup_old_environment_with_cli(options.clean_venv, options.clean_runtime);
  if (cleaned) {
    std::cerr << "Clean env: " << *cleaned << "\n";
  } else {
    std::cerr << "Clean env failed: " << cleaned.error() << "\n";
  }
  // Returns 0 even when cleaning fails; the failure is only written to stderr.
  return 0;
}

namespace {

constexpr const char* kSettlingNotice =
    "正在处理上次未完成的数据目录迁移，请勿关闭程序；处理完成后会告知数据所在的位置";

// Holds a reference to the caller's EventSink while it runs, which is why it must be joined before
// that sink goes away.
std::thread start_settling;

// The state file as this version reads it; at the start, once a move left part way is settled,
// as that may change the root in use.
void migrate_state() {
  if (auto migrated = data::migrate_state_file(); !migrated)
    std::cerr << "Config migration error: " << migrated.error() << "\n";
}

void settle_then_start(EventSink& events, const std::string& app_version) {
  try {
    // True from end_start_notice means the page already read the running notice, so only this
    // event can tell it the end.
    if (auto ended = settle_killed_move(); ended && end_start_notice(*ended)) {
      events.emit(kStartNoticeEvent, Json{{"text", ended->text}, {"failed", ended->failed}});
    }
    reconcile_run_files();
    migrate_state();
    start_backend_if_needed(app_version);
  } catch (const std::exception& e) {
    data::log_to_file(std::string("[startup] settling ended: ") + e.what());
  }
}

}  // namespace

Status run_startup_hook(const LaunchOptions& options, const std::string& app_version,
                        EventSink& events, DesktopHost& host) {
  // While the settling runs, the page is answered and everything that reads the data root waits on
  // the thread, so it sees the settled root.
  const bool settling = data::move_pending();
  if (settling) {
    // Told to the page's first read, until the settling's end replaces it.
    set_start_notice({.text = kSettlingNotice, .running = true});
    start_settling = std::thread(settle_then_start, std::ref(events), app_version);
  } else {
    startup_reconcile();
    migrate_state();
  }
  // Without the tray the application could not be quit: its failure ends the start-up.
  ZV_CHECK(host.setup_tray());
  repair_autostart_entry();
  events.emit("app-launch-mode", Json(launch_mode(options)));
  if (options.background) host.hide_window("main");
  // With a settling, the thread starts the backend after migration, so it is never started twice.
  if (!settling) start_backend_if_needed(app_version);
  return {};
}

void wait_for_start_settling() {
  if (start_settling.joinable()) start_settling.join();
}

}  // namespace zv::shell
