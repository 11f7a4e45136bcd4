#include "data/tree_walk.hpp"

#include <sys/stat.h>

#include <set>
#include <utility>

namespace zv::data {

namespace {

// The folders from the walk's start down to the one being listed. Only these are remembered:
// a folder met again off the chain (through a link listed before it, or a venv's lib64 -> lib)
// is walked again under that name, while a link back into the chain is a loop.
using Chain = std::set<std::pair<dev_t, ino_t>>;

void walk(const fs::path& dir, const struct stat& dir_stat, Chain& chain,
          std::vector<fs::path>& out) {
  auto [on_chain, entered] = chain.insert({dir_stat.st_dev, dir_stat.st_ino});
  if (!entered) return;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    struct stat st;
    if (::stat(it->path().c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      walk(it->path(), st, chain, out);
    } else if (S_ISREG(st.st_mode)) {
      out.push_back(it->path());
    }
  }
  chain.erase(on_chain);
}

}  // namespace

std::vector<fs::path> collect_regular_files(const fs::path& dir) {
  std::vector<fs::path> out;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return out;
  Chain chain;
  walk(dir, st, chain, out);
  return out;
}

}  // namespace zv::data
