#pragma once
// Launch at login through an XDG autostart entry that starts the program with --background.

#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace zv::shell {

// One argument as it stands in the entry's Exec value (desktop-entry quoting and escapes).
std::string desktop_exec_argument(const std::string& arg);

std::filesystem::path autostart_entry_path();
Result<bool> autostart_entry_exists();
// Writes the entry for the running program (replacing an earlier one).
Status register_autostart_entry();
// Removing an entry that is not there succeeds.
Status remove_autostart_entry();

}  // namespace zv::shell
