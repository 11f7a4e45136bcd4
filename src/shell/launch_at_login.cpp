#include "shell/launch_at_login.hpp"

#include <cstdlib>

#include "core/home.hpp"
#include "data/file_helpers.hpp"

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

Result<bool> autostart_entry_exists() {
  std::error_code ec;
  bool exists = fs::exists(autostart_entry_path(), ec);
  if (ec) return fail(ec.message());
  return exists;
}

Status register_autostart_entry() {
  std::error_code ec;
  fs::path exe = fs::canonical("/proc/self/exe", ec);
  if (ec) return fail(ec.message());
  fs::path entry = autostart_entry_path();
  fs::create_directories(entry.parent_path(), ec);
  if (ec) return fail(ec.message());
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Zelmorvin Desktop\n"
      "Exec=" +
      desktop_exec_argument(exe.string()) +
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
