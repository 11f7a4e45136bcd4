#pragma once
// The per-user switches kept in state.json, and launch at login.

#include "core/result.hpp"

namespace zv::shell {

bool is_first_run();
bool get_auto_update();
bool get_auto_start_backend();
Status set_auto_update(bool enabled);
Status set_auto_start_backend(bool enabled);

// Registers or removes the autostart entry, then records the choice (a failed record is not
// reported: the entry already changed).
Status autostart_set_enabled(bool enabled);

// At launch: the entry comes back when the recorded choice is on and the entry is missing.
void repair_autostart_entry();

}  // namespace zv::shell
