// Commands of the application shell.
#include "shell/app_flags.hpp"
#include "shell/args.hpp"
#include "shell/auto_start_flag.hpp"
#include "shell/cli_wrappers.hpp"
#include "shell/command_table.hpp"
#include "shell/handler_helpers.hpp"
#include "shell/launch_at_login.hpp"
#include "shell/tray_menu.hpp"

namespace zv::shell {

void register_shell_commands(HandlerRegistry& r) {
  // The atomic flag is read once, so the answer may already be stale by the time the page sees it.
  r.add("is_backend_auto_starting",
        [](const Call&) -> Result<Json> { return Json(AUTO_START_IN_PROGRESS.load()); });

  r.add("autostart_is_enabled", [](const Call&) -> Result<Json> {
    auto enabled = autostart_entry_enabled();
    // This error is not passed through to_json_result: its text gets a prefix here, so the page
    // can see which query failed.
    if (!enabled) return fail("autostart is_enabled failed: " + enabled.error());
    return Json(*enabled);
  });

  r.add("autostart_set_enabled", [](const Call& c) -> Result<Json> {
    // enabled is a required boolean; a missing or non-boolean value fails the call before the
    // autostart entry is touched.
    ZV_TRY(enabled, arg_bool(c, "enabled"));
    return to_json_result(autostart_set_enabled(enabled));
  });
  r.add("is_first_run", [](const Call&) -> Result<Json> { return Json(is_first_run()); });
  r.add("get_auto_update", [](const Call&) -> Result<Json> { return Json(get_auto_update()); });
  r.add("get_auto_start_backend",
        [](const Call&) -> Result<Json> { return Json(get_auto_start_backend()); });
  r.add("set_auto_update", [](const Call& c) -> Result<Json> {
    ZV_TRY(enabled, arg_bool(c, "enabled"));
    return to_json_result(set_auto_update(enabled));
  });
  r.add("set_auto_start_backend", [](const Call& c) -> Result<Json> {
    ZV_TRY(enabled, arg_bool(c, "enabled"));
    return to_json_result(set_auto_start_backend(enabled));
  });

  r.add("register_cli", [](const Call& c) -> Result<Json> {
    // Both arguments are required and both are checked before any registration starts: commands as
    // a list of texts, addToPath as a boolean.
    ZV_TRY(commands, arg_text_list(c, "commands"));
    ZV_TRY(add_to_path, arg_bool(c, "addToPath"));
    return to_json_result(register_cli(commands, add_to_path));
  });
  r.add("get_cli_status", [](const Call&) -> Result<Json> { return Json(get_cli_status()); });
  r.add("unregister_cli",
        [](const Call&) -> Result<Json> { return to_json_result(unregister_cli()); });

  r.add("set_tray_backend_status", [](const Call& c) -> Result<Json> {
    ZV_TRY(status, arg_text(c, "status"));
    // The host pointer is passed on as is, and it is null in headless runs.
    // set_tray_backend_status already answers Result<Json>, so nothing wraps it.
    return set_tray_backend_status(status, c.context.host);
  });
  r.add("start_dragging", [](const Call& c) -> Result<Json> {
    // Headless runs have no host. Dragging then fails, whereas toggle_pet_window below answers
    // null in the same case.
    if (!c.context.host) return fail("no window to drag: not running in a desktop window");
    // start_dragging yields a Status, and the framework's error text becomes the call's error.
    ZV_CHECK(c.context.host->start_dragging(c.context.window_label));
    return Json(nullptr);
  });
  // The pet window is never created by the application itself; without it there is nothing to do.
  r.add("toggle_pet_window", [](const Call& c) -> Result<Json> {
    // show is decoded before the host check, so a missing or non-boolean argument fails even in a
    // headless run.
    ZV_TRY(show, arg_bool(c, "show"));
    if (!c.context.host) return Json(nullptr);
    // Only the error is checked: when no window is labelled pet_window, set_window_visible answers
    // false and the call still answers null.
    ZV_CHECK(c.context.host->set_window_visible("pet_window", show));
    return Json(nullptr);
  });
}

}  // namespace zv::shell
