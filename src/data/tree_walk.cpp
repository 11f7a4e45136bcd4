/*
 * Walks a folder tree depth-first through folder descriptors, reporting each entry to a visitor
 * along with the root descriptor and the descriptor of the folder holding the entry. A folder is
 * reported before its contents; an entry it cannot list is reported with list_error set. Links
 * count only when the rules allow, only to regular files and only when they resolve inside the
 * walked folder. Entries are capped by max_entries, and each (device, inode) folder is entered
 * once. open_walked_file reopens a reported file and checks that it is still the same file that
 * was listed.
 */
#include "data/tree_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

#include "core/regular_file.hpp"
#include "data/open_below.hpp"

namespace zv::data {

namespace {

struct DirCloser {
  // closedir also closes the descriptor that fdopendir took over.
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirStream = std::unique_ptr<DIR, DirCloser>;

// A second descriptor of an open folder, for a listing that owns (and closes) its own.
UniqueFd reopen_dir(int dir_fd) {
  // Opening "." relative to the folder gives a separate descriptor, so the stream can own and
  // close it while the caller keeps `dir_fd`.
  return UniqueFd(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Empty when realpath fails, for example on a missing target or a loop. target_inside treats that
// as leading out.
std::string real_path(const fs::path& p) {
  std::string out;
  if (char* real = ::realpath(p.c_str(), nullptr)) {
    out = real;
    std::free(real);
  }
  return out;
}

class Walker {
 public:
  Walker(int root_fd, const fs::path& root, const WalkRules& rules, const WalkVisitor& visit)
      : root_fd_(root_fd), root_(root), real_root_(real_path(root)), rules_(rules), visit_(visit) {}

  Status walk_root(const struct stat& st) {
    UniqueFd listing = reopen_dir(root_fd_);
    if (!listing) {
      // The root cannot be listed again, so it is reported alone with errno and not descended.
      WalkEntry self{root_, "", WalkEntry::Kind::Dir, 0, 0, st.st_dev, st.st_ino, errno};
      return emit(self, root_fd_);
    }
    return walk(std::move(listing), "", st, root_fd_);
  }

 private:
  Status emit(const WalkEntry& entry, int dir_fd) {
    // Error entries and the root count too. With max_entries 2, the third emit fails before the
    // visitor sees it.
    if (++count_ > rules_.max_entries) {
      return fail("too many files below " + root_.string() + " (more than " +
                  std::to_string(rules_.max_entries) + ")");
    }
    return visit_(entry, {root_fd_, dir_fd});
  }

  fs::path path_of(const std::string& relative) const {
    return relative.empty() ? root_ : root_ / relative;
  }

  // A link's final target below the walked folder, relative to it; empty when it leads out.
  std::string target_inside(const fs::path& link) const {
    if (real_root_.empty()) return {};
    std::string target = real_path(link);
    // With root "/data", "/data/a/b" gives skip 6 and "a/b". "/database/x" fails the '/' check,
    // "/data" alone fails the length check, and with root "/", "/etc" gives "etc".
    size_t skip = real_root_ == "/" ? 1 : real_root_.size() + 1;
    if (target.size() <= skip || !target.starts_with(real_root_) || target[skip - 1] != '/') {
      return {};
    }
    return target.substr(skip);
  }

  WalkEntry examine(int dir_fd, const char* name, std::string relative) const {
    WalkEntry e{path_of(relative), std::move(relative)};
    struct stat st;
    // Early returns leave only path and relative set.
    if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return e;
    if (S_ISLNK(st.st_mode)) {
      if (!rules_.files_through_links) return e;
      std::string target = target_inside(e.path);
      // The second fstatat follows the link. A link to a folder is never entered.
      if (target.empty() || ::fstatat(dir_fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) {
        return e;
      }
      e.link_target = std::move(target);
    } else if (S_ISDIR(st.st_mode)) {
      e.kind = WalkEntry::Kind::Dir;
    } else if (!S_ISREG(st.st_mode)) {
      return e;
    }
    // For a link, `st` now describes the target, so size, mtime, dev and ino are the target's, and
    // the later identity check compares against it.
    if (e.kind != WalkEntry::Kind::Dir) {
      e.kind = WalkEntry::Kind::File;
      e.size = static_cast<uint64_t>(st.st_size);
      // For example, 2 seconds and 5 nanoseconds give 2000000005.
      e.mtime_ns = int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
    }
    e.dev = st.st_dev;
    e.ino = st.st_ino;
    return e;
  }

  // `fd` is the folder's own descriptor for its listing; `parent_fd` holds it.
  Status walk(UniqueFd fd, const std::string& relative, const struct stat& st, int parent_fd) {
    // A bind mount can show a folder inside itself; it is entered once all the same.
    if (!entered_.insert({st.st_dev, st.st_ino}).second) return {};
    WalkEntry self{path_of(relative), relative, WalkEntry::Kind::Dir, 0, 0, st.st_dev, st.st_ino};
    // fdopendir takes the descriptor only on success. On failure `fd` still closes it, hence the
    // release only after the check.
    DirStream listing(::fdopendir(fd.get()));
    if (!listing) {
      self.list_error = errno;
      return emit(self, parent_fd);
    }
    fd.release();
    ZV_CHECK(emit(self, parent_fd));
    const int dir_fd = ::dirfd(listing.get());
    for (;;) {
      // readdir returns null both at the end and on error; only errno tells them apart.
      errno = 0;
      const dirent* d = ::readdir(listing.get());
      if (!d) {
        // The rest of the listing is lost: say so, so that a copy fails instead of leaving it.
        if (errno == 0) return {};
        // Carries the folder's own path and relative path, with the error.
        WalkEntry lost{self.path, relative};
        lost.list_error = errno;
        return emit(lost, dir_fd);
      }
      std::string_view name = d->d_name;
      if (name == "." || name == "..") continue;
      // "a" and "b" give "a/b"; directly below the root, just "b".
      std::string child = relative.empty() ? std::string(name) : relative + "/" + d->d_name;
      WalkEntry e = examine(dir_fd, d->d_name, std::move(child));
      if (e.kind != WalkEntry::Kind::Dir) {
        ZV_CHECK(emit(e, dir_fd));
        continue;
      }
      // A folder the rule refuses is neither reported nor entered.
      if (rules_.enter && !rules_.enter(e.relative)) continue;
      // Entered relative to the folder just listed: a link swapped in since is not followed.
      UniqueFd sub(::openat(dir_fd, d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      struct stat sub_st;
      if (!sub || ::fstat(sub.get(), &sub_st) != 0) {
        int err = errno;
        // ELOOP means a link now stands there and ENOTDIR a non-folder; either is reported as
        // Skipped. Other errors are list errors.
        if (err == ELOOP || err == ENOTDIR) {
          e.kind = WalkEntry::Kind::Skipped;
        } else {
          e.list_error = err;
        }
        ZV_CHECK(emit(e, dir_fd));
        continue;
      }
      // Recursion depth follows folder nesting. The first error from the visitor or the cap ends
      // the whole walk.
      ZV_CHECK(walk(std::move(sub), e.relative, sub_st, dir_fd));
    }
  }

  int root_fd_;
  fs::path root_;
  std::string real_root_;
  const WalkRules& rules_;
  const WalkVisitor& visit_;
  uint64_t count_ = 0;
  std::set<std::pair<dev_t, ino_t>> entered_;
};

Result<UniqueFd> checked_identity(Result<UniqueFd> opened, const WalkEntry& entry) {
  // An open error passes through unchanged. A successful open of a different file is closed and
  // turned into an error.
  if (opened && !is_same_file(opened->get(), entry.dev, entry.ino)) {
    return fail("the file was replaced since the folder was listed");
  }
  return opened;
}

}  // namespace

Status visit_tree(int dir_fd, const fs::path& dir, const WalkRules& rules,
                  const WalkVisitor& visit) {
  struct stat st;
  // A descriptor that is not a folder, or cannot be examined, gives success with nothing visited.
  if (::fstat(dir_fd, &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  Walker walker(dir_fd, dir, rules, visit);
  return walker.walk_root(st);
}

Status visit_tree(const fs::path& dir, const WalkRules& rules, const WalkVisitor& visit) {
  struct stat st;
  // The walked folder itself may be reached through a link (a data root on another disk).
  if (!check_path_text(dir) || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  UniqueFd root(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) {
    // Present but not readable: the walk says so, as for any folder it cannot list.
    WalkEntry self{dir, "", WalkEntry::Kind::Dir, 0, 0, st.st_dev, st.st_ino, errno};
    // No descriptors exist yet, so the place is empty.
    return visit(self, {});
  }
  return visit_tree(root.get(), dir, rules, visit);
}

Result<UniqueFd> open_walked_file(const WalkEntry& entry, const WalkPlace& place) {
  // A link entry is reopened from the root along its resolved target, not through the link.
  if (!entry.link_target.empty()) return open_walked_file(entry, place.root_fd);
  return checked_identity(
      open_regular_file_at(place.dir_fd, std::string(split_last_name(entry.relative).name),
                           O_RDONLY, Links::Refuse),
      entry);
}

Result<UniqueFd> open_walked_file(const WalkEntry& entry, int root_fd) {
  // Ordinary files are reopened by their relative path below the root.
  const std::string& along = entry.link_target.empty() ? entry.relative : entry.link_target;
  return checked_identity(open_file_below(root_fd, along), entry);
}

Result<std::vector<WalkEntry>> walk_tree(const fs::path& dir, const WalkRules& rules) {
  std::vector<WalkEntry> out;
  ZV_CHECK(visit_tree(dir, rules, [&](const WalkEntry& e, const WalkPlace&) -> Status {
    out.push_back(e);
    return {};
  }));
  return out;
}

Result<std::vector<fs::path>> collect_regular_files(const fs::path& dir) {
  std::vector<fs::path> files;
  ZV_CHECK(visit_tree(dir, {}, [&](const WalkEntry& e, const WalkPlace&) -> Status {
    // Links to regular files also have kind File, so they are collected whenever the default rules
    // admit them.
    if (e.kind == WalkEntry::Kind::File) files.push_back(e.path);
    return {};
  }));
  return files;
}

}  // namespace zv::data
