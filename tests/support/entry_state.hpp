#pragma once
// An entry of the file system as it is, to tell whether anything of it changed: its kind, mode,
// inode and links, and what it holds (a file's content, a link's target, a folder's entries in
// the same way). A FIFO is never opened.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace zv::test {

inline std::string entry_state(const std::filesystem::path& at) {
  namespace fs = std::filesystem;
  struct stat st;
  if (::lstat(at.c_str(), &st) != 0) return "missing";
  std::string state = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " +
                      std::to_string(st.st_nlink) + ":";
  if (S_ISLNK(st.st_mode)) return state + fs::read_symlink(at).string();
  if (S_ISDIR(st.st_mode)) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(at)) {
      names.insert(entry.path().filename().string());
    }
    for (const auto& name : names) state += "\n" + name + " " + entry_state(at / name);
    return state;
  }
  if (!S_ISREG(st.st_mode)) return state + "special";
  std::ifstream in(at, std::ios::binary);
  if (!in) return state + "unreadable";
  std::ostringstream content;
  content << in.rdbuf();
  return state + content.str();
}

}  // namespace zv::test
