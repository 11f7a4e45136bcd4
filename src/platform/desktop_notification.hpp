#pragma once
// Desktop notifications through libnotify (the session's notification service over D-Bus).

#include <string>

namespace zv::platform {

// Blocks for the D-Bus round trip: call it off the GTK thread. Failures are ignored.
void show_desktop_notification(const std::string& app_name, const std::string& title,
                               const std::string& body);

}  // namespace zv::platform
