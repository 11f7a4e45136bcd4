#pragma once
// The user's folders.

#include <filesystem>
#include <optional>

namespace zv {

// HOME when set and not empty, else the account record; none when neither gives one.
std::optional<std::filesystem::path> home_dir();

// XDG user folders ("DOWNLOAD", "DESKTOP"): user-dirs.dirs, else ~/Downloads / ~/Desktop.
// Always an absolute path; none when there is no absolute one.
std::optional<std::filesystem::path> user_dir(const char* xdg_name, const char* fallback);
inline std::optional<std::filesystem::path> downloads_dir() {
  return user_dir("DOWNLOAD", "Downloads");
}
inline std::optional<std::filesystem::path> desktop_dir() {
  return user_dir("DESKTOP", "Desktop");
}

}  // namespace zv
