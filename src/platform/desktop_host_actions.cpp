// The desktop's answers to the shell beyond showing and hiding windows: focusing without
// restoring, window drags, the tray, notifications and the exit.
#include <gtk/gtk.h>

#include "core/executor.hpp"
#include "platform/desktop_app.hpp"
#include "platform/desktop_notification.hpp"
#include "platform/ipc_trace.hpp"
#include "platform/ui_call.hpp"
#include "platform/ui_thread.hpp"
#include "shell/tray_menu.hpp"

namespace zv::platform {

// Answers true as soon as the page sinks know the label, before the GTK thread has looked for the
// window; the showing and focusing happen later on the GTK thread, and a window that is gone by
// then is skipped without a word.
bool DesktopApp::show_and_focus_window(const std::string& label) {
  if (!pages_.has_window(label)) return false;
  post_to_ui([this, label] {
    GtkWidget* widget = gtk_window_of(label);
    if (!widget) return;
    gtk_widget_show(widget);
    // Focusing through the window manager would restore a minimised window.
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    // A window that is not yet realised is presented, but an iconified one is only shown and stays
    // minimised, unlike the plug-ins' focus_window, which deiconifies first.
    if (!gdk_window || !(gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED))
      gtk_window_present(GTK_WINDOW(widget));
  });
  return true;
}

// Runs on the GTK thread and waits up to five seconds: an unknown label gives Ok(false), not an
// error, while a timeout gives the "did not answer" failure.
Result<bool> DesktopApp::set_window_visible(const std::string& label, bool visible) {
  std::function<Result<bool>()> apply = [this, label, visible]() -> Result<bool> {
    GtkWidget* widget = gtk_window_of(label);
    if (!widget) return false;
    gtk_widget_set_visible(widget, visible);
    // Reading the visibility back turns a change that GTK did not apply into an error instead of a
    // silent true.
    if (gtk_widget_get_visible(widget) != visible) {
      return fail(visible ? "the window could not be shown" : "the window could not be hidden");
    }
    return true;
  };
  return call_on_ui(std::move(apply), Result<bool>(fail("the window did not answer")),
                    std::chrono::seconds(5));
}

// Starts a window-manager move from where the pointer is now, as if the primary button had been
// pressed there; a window that is hidden or not realised cannot be dragged.
Status DesktopApp::start_dragging(const std::string& label) {
  std::function<Status()> drag = [this, label]() -> Status {
    GtkWidget* widget = gtk_window_of(label);
    if (!widget) return fail("window not found: " + label);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    if (!gdk_window || !gtk_widget_get_visible(widget)) return fail("the window is not shown");
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail("no pointer device to drag the window with");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gdk_window_begin_move_drag_for_device(gdk_window, pointer, GDK_BUTTON_PRIMARY, x, y,
                                          GDK_CURRENT_TIME);
    return {};
  };
  return call_on_ui(std::move(drag), Status(fail("the window did not answer")),
                    std::chrono::seconds(5));
}

// Builds the tray once: a second call finds tray_ set and succeeds without a new icon. The caller
// waits on the GTK thread up to thirty seconds.
Status DesktopApp::setup_tray() {
  std::function<Status()> build = [this]() -> Status {
    if (tray_) return {};
    auto on_menu_item = [this](const std::string& id) {
      trace("tray item " + id);
      // Clicks after a successful quit, even ones queued while it ran, do nothing.
      if (exiting_) return;
      // exiting_ is checked again inside the job, because a quit may begin after the click was
      // queued but before the command thread reaches it.
      post_command_job([this, id] {
        if (!exiting_) shell::on_tray_menu_item(id, *this, *this);
      });
    };
    auto on_icon = [this] {
      trace("tray icon activated");
      if (exiting_) return;
      post_command_job([this] {
        if (!exiting_) shell::on_tray_icon_activated(*this, *this);
      });
    };
    ZV_TRY(tray,
           TrayIcon::create(context_.window_icon_png, std::move(on_menu_item), std::move(on_icon)));
    tray_ = std::move(tray);
    // Set only after tray_ holds the icon, since set_tray_tooltip reads this flag from any thread
    // to decide whether a tooltip can be applied.
    tray_ready_ = true;
    return {};
  };
  return call_on_ui(std::move(build), Status(fail("the tray was not built in time")),
                    std::chrono::seconds(30));
}

bool DesktopApp::set_tray_tooltip(const std::string& text) {
  // Before the tray is built the tooltip is refused with false; afterwards true comes back before
  // the GTK thread has applied it.
  if (!tray_ready_) return false;
  post_to_ui([this, text] {
    trace("tray tooltip " + text);
    if (tray_) tray_->set_tooltip(text);
  });
  return true;
}

void DesktopApp::notify(const std::string& title, const std::string& body) {
  trace("notification " + title + ": " + body);
  // Started, not waited for: a slow notification service must not hold up the commands.
  blocking_pool().submit([app_name = context_.product_name, title, body] {
    show_desktop_notification(app_name, title, body);
  });
}

void DesktopApp::exit_application() {
  // Set before quit() so that tray clicks arriving while the quit runs are dropped.
  exiting_ = true;
  quit();
}

void DesktopApp::quit_for_signal() {
  // Takes the same way-out path as a window's close request, but with no window being closed.
  take_way_out(shell::WayOut::QuitSignal, nullptr);
}

}  // namespace zv::platform
