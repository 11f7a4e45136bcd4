#pragma once
// Existence tests that follow symbolic links (a dangling link does not exist) and never throw.

#include <filesystem>

namespace zv::runtime {

inline bool path_exists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

inline bool path_is_dir(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_directory(p, ec);
}

}  // namespace zv::runtime
