#include "data/known_roots.hpp"

#include <fcntl.h>

#include "core/utf8.hpp"
#include "data/paths.hpp"

namespace zv::data {

Status refuse_removing_a_known_root(const struct stat& entry) {
  if (!S_ISDIR(entry.st_mode)) return {};
  for (const fs::path& root : known_data_roots()) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(root, ec);
    if (ec) continue;
    // The root itself, then each folder above it.
    for (fs::path p = real;; p = p.parent_path()) {
      struct stat st;
      if (::stat(p.c_str(), &st) == 0 && st.st_dev == entry.st_dev && st.st_ino == entry.st_ino) {
        return fail((p == real ? "是数据目录 " : "含有数据目录 ") + path_text(root) + "，已保留");
      }
      if (p == p.parent_path()) break;
    }
  }
  return {};
}

Status refuse_removing_a_known_root(int dir_fd, const char* name) {
  struct stat st;
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return refuse_removing_a_known_root(st);
}

}  // namespace zv::data
