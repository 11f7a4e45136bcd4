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
#include "shell/profile_record.hpp"

namespace zv::shell {

namespace fs = std::filesystem;

struct CliConfig {
  std::vector<std::string> commands;
  bool add_to_path = false;
  std::string bin_dir;
  std::string installed_at;
  // What an earlier version recorded here of what it wrote into the profiles besides its block
  // (now kept per home).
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
// The wrapper folder of the data root `root`, as cli.json records it.
fs::path cli_bin_dir(const fs::path& root);
// `moved_from`: the data root a move just brought the registration from; the blocks that name
// its wrapper folder are this root's, and are replaced.
Result<std::string> register_cli(const std::vector<std::string>& commands, bool add_to_path,
                                 const std::optional<fs::path>& moved_from = {});
CliStatus get_cli_status();
Result<std::string> unregister_cli();

}  // namespace zv::shell
