#pragma once
// What a folder holds, for a test that checks nothing was written there.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace zv::test {

// Every entry below `dir` (links not followed): its kind and, for a file, its content.
inline std::map<std::string, std::string> tree_of(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& p = it->path();
    std::string& entry = out[p.lexically_relative(dir).string()];
    if (it->is_symlink()) {
      entry = "link " + fs::read_symlink(p).string();
    } else if (it->is_regular_file()) {
      std::ifstream in(p, std::ios::binary);
      entry = "file " + std::string(std::istreambuf_iterator<char>(in), {});
    } else {
      entry = "folder";
    }
  }
  return out;
}

}  // namespace zv::test
