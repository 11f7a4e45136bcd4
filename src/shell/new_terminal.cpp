#include "shell/new_terminal.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "shell/profile_blocks.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;

// The user's shell: SHELL, else the account record's.
std::string user_shell() {
  if (const char* shell = std::getenv("SHELL"); shell && *shell) return shell;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{}, *found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_shell) {
    return found->pw_shell;
  }
  return "";
}

// The profile a new terminal's shell reads our blocks from; none for a shell that reads none.
std::optional<fs::path> terminal_profile(const fs::path& home) {
  const fs::path shell = fs::path(user_shell()).filename();
  if (shell == "zsh") return home / ".zshrc";
  if (shell == "bash") return home / ".bashrc";
  return std::nullopt;
}

}  // namespace

NewTerminalPath new_terminal_path(const fs::path& home, const char* path) {
  NewTerminalPath terminal;
  if (auto profile = terminal_profile(home)) terminal.block_folders = bin_dirs_in_profile(*profile);
  // Each block puts its folder before what the ones read before it put there.
  terminal.folders.assign(terminal.block_folders.rbegin(), terminal.block_folders.rend());
  if (!path) return terminal;
  for (std::string_view rest = path;;) {
    const size_t end = rest.find(':');
    terminal.folders.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return terminal;
}

std::optional<fs::path> command_on_path(const std::vector<fs::path>& folders,
                                        const std::string& name) {
  for (const fs::path& folder : folders) {
    if (!folder.is_absolute()) continue;
    const fs::path file = folder / name;
    struct stat st;
    if (::stat(file.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
        ::faccessat(AT_FDCWD, file.c_str(), X_OK, AT_EACCESS) == 0) {
      return file;
    }
  }
  return std::nullopt;
}

}  // namespace zv::shell
