#pragma once
// The desktop: one GtkWindow + WebKitWebView per label showing the embedded front end from the
// app:// scheme, the IPC channel of their pages, and the way back (replies, events, channel
// messages) through the GTK thread. Construct and run on the GTK thread; the DesktopHost and
// EventSink methods may be called from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/events.hpp"
#include "platform/app_context.hpp"
#include "platform/page_sinks.hpp"
#include "platform/serial_command_thread.hpp"
#include "platform/tray_icon.hpp"
#include "shell/desktop_host.hpp"
#include "shell/ways_out.hpp"

typedef struct _GtkWidget GtkWidget;

namespace zv::platform {

class DesktopPlugins;

class DesktopApp : public shell::DesktopHost, public EventSink {
 public:
  // Registers the app:// scheme; gtk_init must have run. With `automation`, WebDriver may drive
  // the windows, and the session closing the main view ends the program.
  explicit DesktopApp(const AppContext& context, bool automation = false);
  ~DesktopApp() override;

  // Creates a window from the configuration (GTK thread). A close request hides it while a
  // tray shows the icon or another window of ours is on screen; otherwise the window would be the
  // last way back, so the request runs the quit protocol instead.
  void create_window(const WindowConfig& config);

  bool show_window(const std::string& label) override;
  bool show_and_focus_window(const std::string& label) override;
  bool hide_window(const std::string& label) override;
  Result<bool> set_window_visible(const std::string& label, bool visible) override;
  Status start_dragging(const std::string& label) override;

  // The tray's menu and icon actions run on the serial command thread.
  Status setup_tray() override;
  bool set_tray_tooltip(const std::string& text) override;
  void notify(const std::string& title, const std::string& body) override;
  void exit_application() override;

  // Events go to every window's page. A channel message needs the page that opened the channel:
  // the broadcast sink has none, so its send_channel fails.
  void emit(const std::string& event, const Json& payload) override;
  bool send_channel(uint32_t id, const Json& message) override;

  // Runs a job on the serial command thread, after the commands already queued.
  void post_command_job(std::function<void()> job) { commands_.post(std::move(job)); }

  // Runs the GTK main loop until quit().
  void run();
  void quit();
  // A quit that is not refused (a signal): the quit protocol's stop steps on the serial command
  // thread, then the exit.
  void quit_for_signal();

  struct Window;

 private:
  friend struct DesktopAppCallbacks;
  friend class DesktopPlugins;

  void on_page_message(Window& window, const Json& posted);
  void on_page_committed(Window& window);
  void on_close_request(Window& window);
  // Carries out what the way out asks for; `window` is the one being closed, if any. GTK thread.
  void take_way_out(shell::WayOut way, Window* window);
  // Whether any window other than `window` is on screen. GTK thread.
  bool other_window_shown(const Window& window) const;
  // Evaluates a script in the window's page, when that page is still the one of `generation`
  // (0: whatever page is current). GTK thread; only the page-script queue calls it, so every
  // script for a page keeps its place behind the ones queued before it. The script's receipts
  // are let go of once the page has run it.
  void evaluate_in_page(const std::string& label, const PageScript& script);
  // The GTK window of `label`; null when there is none. GTK thread.
  GtkWidget* gtk_window_of(const std::string& label);

  const AppContext& context_;
  const bool automation_;
  // Which page each window shows, and the way back to them. Outlives the command thread, whose
  // last job may still answer while the desktop is destroyed.
  PageSinks pages_;
  SerialCommandThread commands_;
  std::map<std::string, std::unique_ptr<Window>> windows_;  // GTK thread only
  std::unique_ptr<DesktopPlugins> plugins_;                 // plug-in commands, GTK thread only
  std::unique_ptr<TrayIcon> tray_;                          // GTK thread only
  std::atomic<bool> tray_ready_{false};
  std::atomic<bool> exiting_{false};
};

}  // namespace zv::platform
