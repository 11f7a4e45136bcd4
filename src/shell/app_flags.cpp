/*
 * Reads and writes the per-user switches in the state file, and keeps the login autostart entry in
 * step with the recorded choice. Each getter reads the whole state file anew. Each setter hands
 * update_state_file a closure that changes one field and reports success. First run means no
 * workspace is recorded yet.
 */
#include "shell/app_flags.hpp"

#include <iostream>

#include "data/state_file.hpp"
#include "shell/launch_at_login.hpp"

namespace zv::shell {

bool is_first_run() {
  return data::read_state_file().workspaces.empty();
}
bool get_auto_update() {
  // Defaults when the state file lacks the field: automatic updates on, backend autostart off.
  return data::read_state_file().auto_update.value_or(true);
}
bool get_auto_start_backend() {
  return data::read_state_file().auto_start_backend.value_or(false);
}

Status set_auto_update(bool enabled) {
  return data::update_state_file([&](data::AppStateFile& state) -> Status {
    state.auto_update = enabled;
    return {};
  });
}

Status set_auto_start_backend(bool enabled) {
  return data::update_state_file([&](data::AppStateFile& state) -> Status {
    state.auto_start_backend = enabled;
    return {};
  });
}

Status autostart_set_enabled(bool enabled) {
  if (enabled) {
    if (auto r = register_autostart_entry(); !r)
      return fail("autostart enable failed: " + r.error());
  } else {
    if (auto r = remove_autostart_entry(); !r)
      return fail("autostart disable failed: " + r.error());
  }
  (void)set_auto_start_backend(enabled);
  return {};
}

void repair_autostart_entry() {
  // Nothing is done when the recorded choice is off, even if an entry exists.
  if (!get_auto_start_backend()) return;
  auto entry = autostart_entry_state();
  if (!entry) {
    // Failures only go to standard error, and the launch goes on.
    std::cerr << "Auto-start check failed: " << entry.error() << "\n";
    return;
  }
  // An entry the user turned off stays off.
  if (*entry != AutostartEntry::Missing) return;
  std::cerr << "Auto-start self-repair: registry entry missing, re-enabling...\n";
  if (auto status = register_autostart_entry(); !status) {
    std::cerr << "Auto-start self-repair failed: " << status.error() << "\n";
  }
}

}  // namespace zv::shell
