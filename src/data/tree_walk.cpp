#include "data/tree_walk.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <utility>

namespace zv::data {

namespace {

class Walker {
 public:
  Walker(const fs::path& dir, const WalkRules& rules) : root_(dir), rules_(rules) {
    if (char* real = ::realpath(dir.c_str(), nullptr)) {
      real_root_ = real;
      std::free(real);
    }
  }

  Status walk_from_root(const struct stat& st, std::vector<WalkEntry>& out) {
    return walk(root_, "", st, out);
  }

 private:
  Status add(std::vector<WalkEntry>& out, WalkEntry entry) {
    if (out.size() >= rules_.max_entries) {
      return fail("too many files below " + root_.string() + " (more than " +
                  std::to_string(rules_.max_entries) + ")");
    }
    out.push_back(std::move(entry));
    return {};
  }

  // Whether a link's final target lies inside the walked folder.
  bool resolves_inside(const fs::path& link) const {
    if (real_root_.empty()) return false;
    char* real = ::realpath(link.c_str(), nullptr);
    if (!real) return false;
    std::string target = real;
    std::free(real);
    return target.size() > real_root_.size() && target.starts_with(real_root_) &&
           (real_root_ == "/" || target[real_root_.size()] == '/');
  }

  WalkEntry examine(const fs::path& path, std::string relative) const {
    WalkEntry e{path, std::move(relative)};
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return e;
    if (S_ISLNK(st.st_mode)) {
      if (!rules_.files_through_links || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
          !resolves_inside(path)) {
        return e;
      }
    } else if (S_ISDIR(st.st_mode)) {
      e.kind = WalkEntry::Kind::Dir;
    } else if (!S_ISREG(st.st_mode)) {
      return e;
    }
    if (e.kind != WalkEntry::Kind::Dir) {
      e.kind = WalkEntry::Kind::File;
      e.size = static_cast<uint64_t>(st.st_size);
    }
    e.dev = st.st_dev;
    e.ino = st.st_ino;
    return e;
  }

  Status walk(const fs::path& dir, const std::string& relative, const struct stat& st,
              std::vector<WalkEntry>& out) {
    // A bind mount can show a folder inside itself; it is entered once all the same.
    if (!entered_.insert({st.st_dev, st.st_ino}).second) return {};
    size_t self = out.size();
    ZV_CHECK(add(out, {dir, relative, WalkEntry::Kind::Dir, 0, st.st_dev, st.st_ino}));
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
      out[self].list_error = ec.value();
      return {};
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) {
        // The rest of the listing is lost: say so, so that a copy counts as incomplete.
        return add(out, {dir, relative});
      }
      std::string name = it->path().filename().string();
      std::string child = relative.empty() ? name : relative + "/" + name;
      WalkEntry e = examine(it->path(), std::move(child));
      if (e.kind != WalkEntry::Kind::Dir) {
        ZV_CHECK(add(out, std::move(e)));
        continue;
      }
      if (rules_.enter && !rules_.enter(e.relative)) continue;
      struct stat sub;
      if (::lstat(e.path.c_str(), &sub) != 0 || !S_ISDIR(sub.st_mode)) continue;
      ZV_CHECK(walk(e.path, e.relative, sub, out));
    }
    return {};
  }

  fs::path root_;
  std::string real_root_;
  const WalkRules& rules_;
  std::set<std::pair<dev_t, ino_t>> entered_;
};

}  // namespace

Result<std::vector<WalkEntry>> walk_tree(const fs::path& dir, const WalkRules& rules) {
  std::vector<WalkEntry> out;
  struct stat st;
  // The walked folder itself may be reached through a link (a data root on another disk).
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return out;
  Walker walker(dir, rules);
  ZV_CHECK(walker.walk_from_root(st, out));
  return out;
}

Result<std::vector<fs::path>> collect_regular_files(const fs::path& dir) {
  ZV_TRY(entries, walk_tree(dir));
  std::vector<fs::path> files;
  for (auto& e : entries) {
    if (e.kind == WalkEntry::Kind::File) files.push_back(std::move(e.path));
  }
  return files;
}

}  // namespace zv::data
