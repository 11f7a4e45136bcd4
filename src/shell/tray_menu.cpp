/*
 * Maps tray menu item ids and icon clicks to window actions and events. It also turns the backend
 * status the page reports into a tooltip and, for a dead backend, a notification.
 */
#include "shell/tray_menu.hpp"

#include "data/desktop_open.hpp"
#include "data/state_file.hpp"
#include "runtime/workspace_port.hpp"
#include "shell/quit_protocol.hpp"

namespace zv::shell {

namespace {

constexpr const char* kMainWindow = "main";

void emit_open_status(EventSink& events) {
  events.emit("open_status", Json::object());
}

}  // namespace

std::string tray_tooltip_for_status(std::string_view status) {
  if (status == "alive") return "Zelmorvin - Running";
  if (status == "degraded") return "Zelmorvin - Backend Unresponsive";
  if (status == "dead") return "Zelmorvin - Backend Stopped";
  return kTrayDefaultTooltip;
}

std::string backend_web_url() {
  // Without a current workspace, the "default" workspace's port is read, falling back to the
  // default API port.
  std::string workspace = data::read_state_file().current_workspace_id.value_or("default");
  uint16_t port = runtime::read_workspace_api_port(workspace).value_or(runtime::kDefaultApiPort);
  return "http://127.0.0.1:" + std::to_string(port) + "/web";
}

void on_tray_menu_item(std::string_view id, DesktopHost& host, EventSink& events) {
  if (id == "open_status") {
    host.show_and_focus_window(kMainWindow);
    emit_open_status(events);
  } else if (id == "open_web") {
    (void)data::open_external_url(backend_web_url());
  } else if (id == "show") {
    host.show_and_focus_window(kMainWindow);
  } else if (id == "hide") {
    host.hide_window(kMainWindow);
  } else if (id == "quit") {
    run_quit(host, events);
  }
}

void on_tray_icon_activated(DesktopHost& host, EventSink& events) {
  host.show_window(kMainWindow);
  emit_open_status(events);
}

Json set_tray_backend_status(std::string_view status, DesktopHost* host) {
  // Returns null JSON on both paths; the command has no answer.
  if (!host) return nullptr;
  host->set_tray_tooltip(tray_tooltip_for_status(status));
  // Notifies on every report of "dead", not only on a change to it.
  if (status == "dead") host->notify("Zelmorvin", "Backend service has stopped");
  return nullptr;
}

}  // namespace zv::shell
