#include "core/home.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/regular_file.hpp"
#include "core/text.hpp"

namespace zv {

std::optional<std::filesystem::path> home_dir() {
  if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) {
    return std::filesystem::path(pw->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> user_dir(const char* xdg_name, const char* fallback) {
  auto home = home_dir();
  if (!home) return std::nullopt;
  std::filesystem::path config;
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c) {
    config = c;
  } else {
    config = *home / ".config";
  }
  // user-dirs.dirs lines look like: XDG_DOWNLOAD_DIR="$HOME/Downloads". It is the user's own
  // file and may be a link, but a FIFO or device there must neither block nor fill memory:
  // then the fallback folder is used.
  auto read = read_file(config / "user-dirs.dirs", {.max_bytes = kSmallFileCap});
  std::string_view text = read ? std::string_view(*read) : std::string_view();
  std::string key = std::string("XDG_") + xdg_name + "_DIR=";
  while (!text.empty()) {
    size_t end = std::min(text.find('\n'), text.size());
    std::string_view v = trim_ascii(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!starts_with(v, key)) continue;
    v.remove_prefix(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    std::string value(v);
    if (value == "$HOME" || starts_with(value, "$HOME/")) value = home->string() + value.substr(5);
    // Only "$HOME/..." and absolute paths are meaningful there; anything else (a relative or
    // garbled value) would be taken relative to the working folder.
    if (value.empty() || value.front() != '/' || value.find('\0') != std::string::npos) break;
    if (value == home->string() || value == home->string() + "/") break;
    return std::filesystem::path(value);
  }
  if (!home->is_absolute()) return std::nullopt;
  return *home / fallback;
}

}  // namespace zv
