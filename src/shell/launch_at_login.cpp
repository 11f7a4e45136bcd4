#include "shell/launch_at_login.hpp"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/home.hpp"
#include "core/utf8.hpp"
#include "data/file_helpers.hpp"
#include "data/file_io.hpp"

namespace zv::shell {

namespace fs = std::filesystem;

std::string desktop_exec_argument(const std::string& arg) {
  // Layer one, the Exec rules: an argument holding a reserved character is quoted, with `"`,
  // "`", "$" and "\" escaped by a backslash inside; "%" starts a field code, so it is doubled.
  bool quoted = arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
  std::string exec = quoted ? "\"" : "";
  for (char c : arg) {
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) exec += '\\';
    exec += c;
    if (c == '%') exec += '%';
  }
  if (quoted) exec += '"';
  // Layer two, the file's string escapes: every backslash doubled (so a literal one takes
  // four), and line breaks, which would end the key, written as escapes.
  std::string out;
  for (char c : exec) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

fs::path autostart_entry_path() {
  fs::path config;
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c) {
    config = c;
  } else {
    config = home_dir().value_or(".") / ".config";
  }
  return config / "autostart" / "zelmorvin-velsario.desktop";
}

namespace {

// The value of a key of the [Desktop Entry] group as the desktop reads it: the last one given.
std::optional<std::string> entry_value(std::string_view text, std::string_view key) {
  auto trimmed = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
      s.remove_suffix(1);
    }
    return s;
  };
  std::optional<std::string> value;
  bool in_entry = false;
  for (size_t begin = 0; begin < text.size();) {
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimmed(text.substr(begin, end - begin));
    begin = end + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    const size_t eq = line.find('=');
    if (!in_entry || eq == std::string_view::npos || trimmed(line.substr(0, eq)) != key) continue;
    value = std::string(trimmed(line.substr(eq + 1)));
  }
  return value;
}

}  // namespace

Result<AutostartEntry> autostart_entry_state() {
  const fs::path entry = autostart_entry_path();
  ZV_TRY(text, data::read_file_if_present(entry, {.max_bytes = kSmallFileCap}));
  if (!text) return AutostartEntry::Missing;
  // The desktop loads no entry that is not UTF-8, and starts none the user turned off.
  if (!is_valid_utf8(*text)) return AutostartEntry::Off;
  const auto hidden = entry_value(*text, "Hidden");
  const auto enabled = entry_value(*text, "X-GNOME-Autostart-enabled");
  if (hidden == "true" || hidden == "1" || enabled == "false" || enabled == "0") {
    return AutostartEntry::Off;
  }
  return AutostartEntry::On;
}

Result<bool> autostart_entry_enabled() {
  ZV_TRY(state, autostart_entry_state());
  return state == AutostartEntry::On;
}

Status register_autostart_entry() {
  std::error_code ec;
  fs::path exe = fs::canonical("/proc/self/exe", ec);
  if (ec) return fail(ec.message());
  return register_autostart_entry_for(exe);
}

Status register_autostart_entry_for(const fs::path& program) {
  // An entry must be UTF-8 text, and no escape of its format names other bytes: an entry that
  // named the program otherwise would start nothing, or something else.
  if (!is_valid_utf8(program.string())) {
    return fail("程序所在路径不是有效的 UTF-8 文本，开机启动项无法指向它: " + path_text(program));
  }
  std::error_code ec;
  fs::path entry = autostart_entry_path();
  fs::create_directories(entry.parent_path(), ec);
  if (ec) return fail(ec.message());
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Zelmorvin Desktop\n"
      "Exec=" +
      desktop_exec_argument(program.string()) +
      " --background\n"
      "Icon=zelmorvin-velsario\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  return data::write_file_atomic(entry, text);
}

Status remove_autostart_entry() {
  std::error_code ec;
  fs::remove(autostart_entry_path(), ec);
  if (ec) return fail(ec.message());
  return {};
}

}  // namespace zv::shell
