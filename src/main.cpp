// Process entry: the panic hook, the proxy bypass, the single-instance guard, the application
// context (built on a thread with an 8 MiB stack), the main window, the quit signals, the start-up
// hook and the GTK main loop.
#include <gtk/gtk.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/app_context.hpp"
#include "platform/asset_scheme.hpp"
#include "platform/automation.hpp"
#include "platform/desktop_app.hpp"
#include "platform/inherited_children.hpp"
#include "platform/quit_signals.hpp"
#include "platform/single_instance.hpp"
#include "platform/ui_thread.hpp"
#include "shell/crash_log.hpp"
#include "shell/panic_hook.hpp"
#include "shell/process_exit.hpp"
#include "shell/program_replace.hpp"
#include "shell/quit_protocol.hpp"
#include "shell/startup.hpp"

namespace {

using zv::platform::AppContext;
using zv::platform::DesktopApp;

constexpr size_t kContextStackSize = 8 * 1024 * 1024;

std::atomic<DesktopApp*> running_app{nullptr};

// Runs build_app_context on a thread with an 8 MiB stack and waits for it; none when it failed.
std::optional<AppContext> build_context_on_big_stack() {
  struct Job {
    std::optional<AppContext> context;
    std::string error;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStackSize);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* job = static_cast<Job*>(p);
        try {
          job->context = zv::platform::build_app_context(zv::platform::web_assets());
        } catch (const std::exception& e) {
          job->error = e.what();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0)
    throw std::runtime_error("unable to create thread with 8MiB stack: " +
                             std::string(std::strerror(rc)));
  pthread_join(thread, nullptr);
  if (!job.context) std::cerr << "context build: " << job.error << "\n";
  return std::move(job.context);
}

}  // namespace

int main(int argc, char** argv) {
  zv::shell::install_panic_hook();
  zv::shell::add_loopback_proxy_bypass();
  std::vector<std::string> args(argv, argv + argc);
  zv::shell::running_program_path();        // resolved before an update can replace the file
  zv::platform::reap_inherited_children();  // left by the program before a relaunch
  auto options = zv::shell::parse_launch_options(args);

  // Plug-ins, in their order. The single-instance guard comes first: a second launch only asks
  // the first to show its main window. Launch at login, self-update, process control, dialogs,
  // file system and HTTP fetch are commands of the desktop layer, registered with it.
  // A WebDriver launch skips the guard: handed to a running instance, the driver would wait for
  // a session that never starts.
  const bool automation = zv::platform::automation_requested(args);
  std::unique_ptr<zv::platform::SingleInstance> instance;
  if (!automation) {
    zv::platform::SingleInstance::Role role;
    instance = zv::platform::SingleInstance::acquire(
        [] {
          zv::platform::post_to_ui([] {
            if (DesktopApp* app = running_app.load()) app->show_window("main");
          });
        },
        role);
    if (role == zv::platform::SingleInstance::Role::Second) return 0;
  }

  auto context = build_context_on_big_stack();
  if (!context) {
    std::cerr << "zelmorvin desktop: the generated application context panicked during creation\n";
    return 101;
  }
  zv::platform::prepare_asset_media(context->asset_scope);

  if (!gtk_init_check(&argc, &argv)) {
    std::string message = "zelmorvin desktop build failed: cannot open the display";
    std::cerr << message << "\n";
    zv::shell::write_crash_log(message);
    return 1;
  }
  // Maintenance mode cleans and ends before any window is shown.
  if (auto status = zv::shell::run_maintenance_mode(options)) return *status;

  DesktopApp app(*context, automation);
  running_app = &app;
  // A logout or `kill` stops the backend as the tray's Quit does, rather than orphaning it.
  zv::platform::watch_quit_signals([&app] { app.quit_for_signal(); });
  for (const auto& window : context->windows) app.create_window(window);

  // The hook's failures are fatal; the command thread would swallow an exception, so one that
  // escapes the hook (no thread for the auto-start) ends the process through the panic hook.
  app.post_command_job([&app, options, version = context->version] {
    try {
      if (auto started = zv::shell::run_startup_hook(options, version, app, app); !started) {
        zv::shell::write_crash_log("Setup failed: " + started.error());
        std::terminate();
      }
    } catch (...) {
      std::terminate();
    }
  });
  app.run();
  zv::shell::wait_for_start_settling();
  running_app = nullptr;
  zv::shell::exit_cleanup();
  // The process plug-in's exit code, or the relaunch after a self-update. Every descriptor is
  // close-on-exec, so the new program takes the single-instance lock over.
  auto exit = zv::shell::process_exit();
  if (!exit.relaunch) return exit.code;
  auto relaunched = zv::shell::exec_program(zv::shell::running_program_path(), args);
  std::cerr << relaunched.error() << "\n";
  return 1;
}
