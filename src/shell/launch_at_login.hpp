#pragma once
// Launch at login through an XDG autostart entry that starts the program with --background.

#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace zv::shell {

// One argument as it stands in the entry's Exec value (desktop-entry quoting and escapes).
std::string desktop_exec_argument(const std::string& arg);

std::filesystem::path autostart_entry_path();

enum class AutostartEntry {
  Missing,
  // The desktop starts nothing from it: the user turned it off (Hidden, or
  // X-GNOME-Autostart-enabled false), or it is not UTF-8 and is not loaded at all.
  Off,
  On,
};
// The entry as the desktop reads it; one that cannot be read is an error.
Result<AutostartEntry> autostart_entry_state();
// Whether the desktop starts the program at login from the entry.
Result<bool> autostart_entry_enabled();

// Writes the entry for the running program (replacing an earlier one).
Status register_autostart_entry();
// The same for `program`; one whose path is not UTF-8 cannot be named in an entry, and is
// refused.
Status register_autostart_entry_for(const std::filesystem::path& program);
// Removing an entry that is not there succeeds.
Status remove_autostart_entry();

}  // namespace zv::shell
