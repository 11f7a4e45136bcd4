#pragma once
// Command-line wrappers in <root>/bin for the backend, the record of them in <root>/cli.json, and
// the block in the user's shell profiles that puts the folder on PATH.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace zv::shell {

namespace fs = std::filesystem;

struct CliConfig {
  std::vector<std::string> commands;
  bool add_to_path = false;
  std::string bin_dir;
  std::string installed_at;
};

struct CliStatus {
  std::vector<std::string> registered_commands;
  bool in_path = false;
  std::string bin_dir;
};
void to_json(Json& j, const CliStatus& s);

std::optional<CliConfig> read_cli_config();
Result<fs::path> cli_backend_exe_path();
std::vector<fs::path> get_shell_profiles(const fs::path& home);
Status unix_add_to_path(const fs::path& bin_dir);

Result<std::string> register_cli(const std::vector<std::string>& commands, bool add_to_path);
CliStatus get_cli_status();
Result<std::string> unregister_cli();

// Single-quoted for sh: every byte literal, embedded quotes closed, escaped and reopened.
std::string shell_quote(const std::string& text);

}  // namespace zv::shell
