#pragma once
// Existence tests that never throw. The first three follow symbolic links (a dangling link does
// not exist); `entry_exists` and `entry_is_dir` ask about the name itself, so a dangling link
// exists and a link to a folder is no folder.

#include <filesystem>

namespace zv::data {

inline bool path_exists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

inline bool path_is_dir(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_directory(p, ec);
}

inline bool path_is_file(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

inline bool entry_exists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

inline bool entry_is_dir(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::symlink_status(p, ec));
}

}  // namespace zv::data
