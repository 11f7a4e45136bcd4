#pragma once
// Command-line wrappers in <root>/bin for the backend, the record of them in <root>/cli.json, and
// the block in the user's shell profiles that puts the folder on PATH.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "shell/cli_locks.hpp"
#include "shell/profile_blocks.hpp"

namespace zv::shell {

namespace fs = std::filesystem;

struct CliConfig {
  std::vector<std::string> commands;
  bool add_to_path = false;
  std::string bin_dir;
  std::string installed_at;
  ProfileRecord profiles;
};

struct CliStatus {
  std::vector<std::string> registered_commands;
  bool in_path = false;
  std::string bin_dir;
};
void to_json(Json& j, const CliStatus& s);

std::optional<CliConfig> read_cli_config();
Result<fs::path> cli_backend_exe_path();
Result<std::string> register_cli(const std::vector<std::string>& commands, bool add_to_path);
CliStatus get_cli_status();
Result<std::string> unregister_cli();

}  // namespace zv::shell
