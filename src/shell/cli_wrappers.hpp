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

// Profiles (their paths as text) that did not end with a line break, so one was put before
// the PATH block.
using ProfileNewlines = std::vector<std::string>;

struct CliConfig {
  std::vector<std::string> commands;
  bool add_to_path = false;
  std::string bin_dir;
  std::string installed_at;
  ProfileNewlines newline_added_to;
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
// Puts the PATH block for `bin_dir` at the end of each profile, in place of any there (a line
// break before an old block goes with it where `earlier` lists the profile). Answers the
// profiles that got a line break before the block. A failure leaves every profile as it was.
Result<ProfileNewlines> unix_add_to_path(const fs::path& bin_dir,
                                         const ProfileNewlines& earlier = {});

Result<std::string> register_cli(const std::vector<std::string>& commands, bool add_to_path);
CliStatus get_cli_status();
Result<std::string> unregister_cli();

}  // namespace zv::shell
