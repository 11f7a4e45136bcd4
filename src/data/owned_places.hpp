#pragma once
// What the program keeps in a data root, named once. The writers, the move and the reset take
// their names from here, and every path from outside (an export's destination, a new data root)
// is judged against the same list, for places that do not exist yet too.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace zv::data {

// Files at the top of a data root. Each one's siblings named after it ("state.json.lock",
// "state.json.backup-v0", "state.json.unreadable-…") are the program's too.
inline constexpr const char* kStateFileName = "state.json";
inline constexpr const char* kCliConfigName = "cli.json";
// These live in the default root, whatever root is in use.
inline constexpr const char* kRootConfigName = "root_config.json";
inline constexpr const char* kCustomRootMarkerName = "custom_root.txt";
inline constexpr const char* kMoveJournalName = "root_move.json";
// Beside the journal: what the move copied and made below its items.
inline constexpr const char* kMoveEntriesName = "root_move.json.entries";
// The files that stay in the default root whatever root is in use (their locks too: the moves
// take turns on the configuration's).
inline constexpr std::array<const char*, 3> kDefaultRootFileNames = {
    kRootConfigName, kCustomRootMarkerName, kMoveJournalName};
// Written into a new root to see that it takes files, and removed at once.
inline constexpr const char* kWriteProbeName = ".zelmorvin_write_test";
// The folder inside a move's target that the items are copied into before they are placed.
inline constexpr const char* kMoveStagingName = ".zelmorvin_move_staging";
// Every lock file is its file's name and this.
inline constexpr std::string_view kLockSuffix = ".lock";
// The lock file of the file (or path) `file`.
inline std::string lock_file_name(std::string_view file) {
  return std::string(file) + std::string(kLockSuffix);
}
// The lock every writer and every move of a root holds (root_lease.hpp): a root the program
// used has its lock file.
inline constexpr const char* kRootLeaseName = "root_lease";

// Folders at the top of a data root, each the program's with all it holds.
inline constexpr const char* kWorkspacesDirName = "workspaces";
inline constexpr const char* kLogsDirName = "logs";
inline constexpr const char* kRunDirName = "run";
inline constexpr const char* kVenvDirName = "venv";
inline constexpr const char* kRuntimeDirName = "runtime";
inline constexpr const char* kModulesDirName = "modules";
inline constexpr const char* kBinDirName = "bin";
inline constexpr const char* kDataDirName = "data";

// What a move carries, in its order: these folders, then these files.
inline constexpr std::array<const char*, 7> kMovedDirNames = {
    kWorkspacesDirName, kVenvDirName,    kRuntimeDirName, kRunDirName,
    kLogsDirName,       kModulesDirName, kBinDirName};
inline constexpr std::array<const char*, 2> kMovedFileNames = {kStateFileName, kCliConfigName};
// What a reset removes: the moved items and the data folder.
inline constexpr std::array<const char*, 8> kResetDirNames = {
    kWorkspacesDirName, kVenvDirName,    kRuntimeDirName, kRunDirName,
    kLogsDirName,       kModulesDirName, kBinDirName,     kDataDirName};

// In each workspace folder: the .env the backend and the port reader take, the identity and data
// folders the scaffold makes, and the backend's service log in the logs folder. Whatever else a
// workspace holds (skills, an export saved there) is the user's.
inline constexpr const char* kEnvFileName = ".env";
inline constexpr const char* kIdentityDirName = "identity";
inline constexpr const char* kServiceLogName = "zelmorvin-serve.log";

// The program's own logs in the logs folder.
inline constexpr const char* kAutostartLogName = "autostart.log";
inline constexpr const char* kCrashLogName = "crash.log";
inline constexpr const char* kFrontendLogName = "frontend.log";
inline constexpr const char* kOnboardingLogPrefix = "onboarding-";
inline constexpr const char* kLogSuffix = ".log";

// Whether `relative` (a path relative to a data root, "." and ".." already resolved) is, or lies
// below, a place the program keeps there: a file or folder of the root (with every lock file
// and every sibling named after a file), the folder of all workspaces, each workspace folder
// and its own places. Names are compared without regard to ASCII case: on a file system that
// ignores case another spelling names the same place.
bool is_owned_place(const std::filesystem::path& relative);

// Whether `name` is one of the program's own logs in the logs folder.
bool is_program_log(std::string_view name);

// Whether any component of `path` names a move's staging folder (in any case): what lies there
// is removed with it when a move is taken back or cleaned up.
bool names_staging_folder(const std::filesystem::path& path);

}  // namespace zv::data
