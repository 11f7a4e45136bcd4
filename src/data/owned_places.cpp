#include "data/owned_places.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/text.hpp"

namespace zv::data {

namespace {

// Top-level folders of a data root, everything below them included.
constexpr const char* kOwnedDirs[] = {kVenvDirName, kRuntimeDirName, kRunDirName,
                                      kLogsDirName, kModulesDirName, kBinDirName,
                                      kDataDirName, kMoveStagingName};
// Top-level files of a data root, their siblings named after them included.
constexpr const char* kOwnedFiles[] = {kStateFileName,        kCliConfigName,   kRootConfigName,
                                       kCustomRootMarkerName, kMoveJournalName, kWriteProbeName};

bool is_named_after(const std::string& name, std::string_view file) {
  return name == file ||
         (name.size() > file.size() && name.starts_with(file) && name[file.size()] == '.');
}

// `parts` lie in a workspace folder: `parts[0]` is the workspace, the rest a place in it.
bool is_owned_in_workspace(const std::vector<std::string>& parts) {
  if (parts.size() <= 1) return true;  // the workspace folder itself
  const std::string& name = parts[1];
  if (is_named_after(name, kEnvFileName) || name == kIdentityDirName || name == kDataDirName) {
    return true;
  }
  // The logs folder is where the backend writes its log; other files there are the user's.
  return name == kLogsDirName && (parts.size() == 2 || is_named_after(parts[2], kServiceLogName));
}

}  // namespace

bool is_owned_place(const std::filesystem::path& relative) {
  std::vector<std::string> parts;
  for (const auto& part : relative) {
    if (!part.empty() && part != ".") parts.push_back(to_lower_ascii(part.string()));
  }
  if (parts.empty() || parts[0] == "..") return false;
  const std::string& name = parts[0];
  if (name == kWorkspacesDirName) {
    return is_owned_in_workspace({parts.begin() + 1, parts.end()});
  }
  return std::any_of(std::begin(kOwnedDirs), std::end(kOwnedDirs),
                     [&](const char* dir) { return name == dir; }) ||
         std::any_of(std::begin(kOwnedFiles), std::end(kOwnedFiles),
                     [&](const char* file) { return is_named_after(name, file); }) ||
         name.ends_with(kLockSuffix);
}

bool is_program_log(std::string_view name) {
  const std::string n = to_lower_ascii(name);
  return n == kAutostartLogName || n == kCrashLogName || n == kFrontendLogName ||
         (n.starts_with(kOnboardingLogPrefix) && n.ends_with(kLogSuffix));
}

bool names_staging_folder(const std::filesystem::path& path) {
  return std::any_of(path.begin(), path.end(), [](const std::filesystem::path& part) {
    return to_lower_ascii(part.string()) == kMoveStagingName;
  });
}

}  // namespace zv::data
