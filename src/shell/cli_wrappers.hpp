#pragma once
// Command-line wrappers in <root>/bin for the backend, the record of them in <root>/cli.json, and
// the block in the user's shell profiles that puts the folder on PATH.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "data/file_lock.hpp"

namespace zv::shell {

namespace fs = std::filesystem;

// What a registration did to the profiles (their paths as text) besides adding its block, so
// that an unregistration takes back exactly that and nothing of the user's.
struct ProfileRecord {
  // Where a line break was put before the block, the profile's text not ending with one.
  std::map<std::string, size_t> added_breaks;
  // Profiles that were not there (or a link to a missing file): made for the block alone.
  std::vector<std::string> created;
};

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
std::vector<fs::path> get_shell_profiles(const fs::path& home);
// Puts the PATH block for `bin_dir` at the end of each profile, in place of any there (with what
// `earlier` records of it). Answers what it did besides. A failure leaves every profile as it
// was, and so does a profile that the block would make larger than a profile may be read.
Result<ProfileRecord> unix_add_to_path(const fs::path& bin_dir, const ProfileRecord& earlier = {});

// The lock every registration and unregistration holds on the data root `root`, from before it
// reads cli.json until it is done, so that the wrappers, the record and the profiles change
// together; waited for at most `wait`.
Result<data::FileLock> lock_cli_work(const fs::path& root,
                                     std::chrono::milliseconds wait = data::kLockWait);

Result<std::string> register_cli(const std::vector<std::string>& commands, bool add_to_path);
CliStatus get_cli_status();
Result<std::string> unregister_cli();

}  // namespace zv::shell
