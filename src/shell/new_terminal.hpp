#pragma once
// Which file a command name runs in a new terminal, as the program's own blocks in the user's
// profile decide it. The terminal's shell starts from the PATH the session gives (this
// program's own) and reads its profile (zsh ~/.zshrc, bash ~/.bashrc); each data root's block
// there puts that root's wrapper folder before the rest, so the block read last comes first.
// Only the blocks are read: no line of the user's is run by the program.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zv::shell {

struct NewTerminalPath {
  std::vector<std::filesystem::path> folders;        // looked through in this order
  std::vector<std::filesystem::path> block_folders;  // those the blocks put there
};

// The PATH of a new terminal of the user's shell (SHELL, else the account's) in `home`, given
// `path` (the PATH it starts from, as set in the environment).
NewTerminalPath new_terminal_path(const std::filesystem::path& home, const char* path);

// The file the lookup runs for `name`: in the first folder of `folders` that holds an executable
// file of that name. Relative folders (an empty entry is the working folder) are passed over: a
// new terminal's working folder is not the program's.
std::optional<std::filesystem::path> command_on_path(
    const std::vector<std::filesystem::path>& folders, const std::string& name);

}  // namespace zv::shell
