#pragma once
// Existence tests that never throw. The first three follow symbolic links (a dangling link does
// not exist); `entry_exists` and `entry_is_dir` ask about the name itself, so a dangling link
// exists and a link to a folder is no folder.

#include <sys/stat.h>

#include <filesystem>
#include <string>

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

// Whether `a` and `b` name one folder: written alike but for final slashes, or the same folder on
// disk (another spelling of it: a link to it, doubled slashes, "." in it).
inline bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  auto text = [](const std::filesystem::path& p) {
    std::string t = p.string();
    while (t.size() > 1 && t.back() == '/') t.pop_back();
    return t;
  };
  if (text(a) == text(b)) return true;
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace zv::data
