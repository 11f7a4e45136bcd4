/*
 * Walks /proc for processes whose parent is this process and gives each to a GLib child watch,
 * whose callback releases the pid once the child exits.
 */
#include "platform/inherited_children.hpp"

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zv::platform {

void reap_inherited_children() {
  const pid_t self = ::getpid();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // "pid (comm) state ppid ...": the command may hold spaces and parentheses.
    size_t close = text.rfind(')');
    // A process that ended during the scan gives empty text and is skipped.
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    // The state is read only to step over it to the parent id.
    if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &ppid) != 2 || ppid != self)
      continue;
    g_child_watch_add(
        static_cast<GPid>(std::stol(name)),
        [](GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }, nullptr);
  }
}

}  // namespace zv::platform
