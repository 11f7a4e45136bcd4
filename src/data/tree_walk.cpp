#include "data/tree_walk.hpp"

#include <sys/stat.h>

#include <set>
#include <utility>

namespace zv::data {

namespace {

using Seen = std::set<std::pair<dev_t, ino_t>>;

void walk(const fs::path& dir, const struct stat& dir_stat, Seen& seen,
          std::vector<fs::path>& out) {
  if (!seen.insert({dir_stat.st_dev, dir_stat.st_ino}).second) return;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    struct stat st;
    if (::stat(it->path().c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      walk(it->path(), st, seen, out);
    } else if (S_ISREG(st.st_mode)) {
      out.push_back(it->path());
    }
  }
}

}  // namespace

std::vector<fs::path> collect_regular_files(const fs::path& dir) {
  std::vector<fs::path> out;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return out;
  Seen seen;
  walk(dir, st, seen, out);
  return out;
}

}  // namespace zv::data
