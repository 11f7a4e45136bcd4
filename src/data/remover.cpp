#include "data/remover.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <limits>
#include <optional>

#include "core/subprocess.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"
#include "data/birth_time.hpp"
#include "data/open_below.hpp"
#include "data/owned_identity.hpp"
#include "data/owned_places.hpp"

namespace zv::data {

namespace {

constexpr const char* kOtherMount = "位于另一个挂载点，已保留";
constexpr const char* kReplaced = "删除前已被替换，已保留";
constexpr const char* kNotEmpty = "其中还有其他内容，已保留";

// The mount an open file lies on, as the system numbers mounts; none when it does not say.
std::optional<uint64_t> mount_id(int fd) {
  struct statx sx;
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID)) {
    return sx.stx_mnt_id;
  }
  // Kernels before statx reported it list it with the descriptor.
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
  std::string key;
  while (info >> key) {
    uint64_t id = 0;
    if (key == "mnt_id:") {
      if (info >> id) return id;
      return std::nullopt;
    }
    info.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return std::nullopt;
}

// A bind mount lies on the same device as the folder it is mounted in: only the mount's number
// tells it apart. A mount that cannot be told is not the same.
struct Mount {
  dev_t dev;
  std::optional<uint64_t> id;
  bool operator==(const Mount& other) const { return dev == other.dev && id && id == other.id; }
};

bool same_entry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

EntryJudge only_entry(uint64_t dev, uint64_t ino, std::string why, std::optional<int64_t> born_ns) {
  return [dev, ino, why = std::move(why), born_ns](const EntryStatus& now) -> Status {
    if (static_cast<uint64_t>(now.st.st_dev) == dev &&
        static_cast<uint64_t>(now.st.st_ino) == ino &&
        (!born_ns || !now.born_ns || born_ns == now.born_ns)) {
      return {};
    }
    return fail(why);
  };
}

EntryJudge only_a_folder(std::string why) {
  return [why = std::move(why)](const EntryStatus& now) -> Status {
    if (S_ISDIR(now.st.st_mode)) return {};
    return fail(why);
  };
}

namespace {

constexpr const char* kUnrecordedRoot =
    "是用过的数据目录（含有它自己的 state.json 和 root_lease.lock），已保留";
constexpr const char* kMovedAway = "删除时已被移走，已保留";

bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::function<void(const std::string&)>& before_removal() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

bool holds_regular_file(int dir_fd, const char* name) {
  struct stat st;
  return ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// Whether the open folder holds a data root's own files: a root the program used, recorded or
// not.
bool holds_root_files(int dir_fd) {
  return holds_regular_file(dir_fd, kStateFileName) &&
         holds_regular_file(dir_fd, lock_file_name(kRootLeaseName).c_str());
}

UniqueFd open_listing(int dir_fd, const char* name, int extra = 0) {
  return UniqueFd(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | extra));
}

// Why something stays: a rule (the caller's judge, an entry swapped meanwhile), the system's
// refusal, or because it is or holds a data root or lies on another mount.
enum class Stay { ByRule, Failed, Anchored };

// A folder being emptied: as it was judged, and what of it is left to do.
struct Level {
  std::string name;  // in the folder above
  struct stat st;
  Mount mount;
  bool opened_up = false;          // made writable for its removal: given its mode back if it stays
  std::vector<std::string> names;  // left to remove, the next last
  bool all = true;                 // all of it went so far
};

class Walk {
 public:
  // The known roots are taken once for the whole tree: every folder in it is asked about them.
  Walk(Removal& out, const std::string& top, const RemoveRules& rules)
      : out_(out), top_(top), rules_(rules), roots_(KnownRootLineage::take()) {}

  // Removes the entry `top_` of the open folder `dir_fd` (on `mount`); whether it is gone.
  // Only the folder being listed is held open: a folder done with is left by "..", checked to
  // be the folder it came from, so the depth of a tree costs no descriptors. Each level holds
  // only its own name: a path is put together only to be said.
  bool run(int dir_fd, const Mount& mount) {
    UniqueFd here;
    const Step first = enter(dir_fd, mount, top_, true, here);
    if (first != Step::Descended) return first == Step::Gone;
    while (!levels_.empty()) {
      Level& level = levels_.back();
      if (!level.names.empty()) {
        const std::string name = std::move(level.names.back());
        level.names.pop_back();
        const size_t at = levels_.size() - 1;
        UniqueFd sub;
        const Step step = enter(here.get(), level.mount, name, false, sub);
        if (step == Step::Kept) levels_[at].all = false;
        if (step == Step::Descended) here = std::move(sub);
        continue;
      }
      Level done = std::move(levels_.back());
      levels_.pop_back();
      UniqueFd parent;
      if (!levels_.empty()) {
        parent = reopen_parent(here.get(), dir_fd);
        if (!parent) {
          const Level deepest = std::move(levels_.back());
          levels_.pop_back();
          return keep(path_of(deepest.name), kMovedAway);
        }
      }
      if (!done.all && done.opened_up) (void)::fchmod(here.get(), done.st.st_mode & 07777);
      const int parent_fd = levels_.empty() ? dir_fd : parent.get();
      const bool gone = done.all && unlink_judged(parent_fd, done.name, done.st, false, here.get());
      if (levels_.empty()) return gone;
      levels_.back().all = levels_.back().all && gone;
      here = std::move(parent);
    }
    return false;
  }

 private:
  enum class Step { Gone, Kept, Descended };

  // The path of the entry `name` of the folder of the deepest level (the top entry's when there
  // is none), below the folder the remover was given.
  std::string path_of(const std::string& name) const {
    std::string path;
    for (const Level& level : levels_) path += level.name + "/";
    return path + name;
  }

  // Records what stays, by its path below the entry given.
  bool keep(const std::string& shown, std::string why, Stay how = Stay::ByRule) {
    out_.kept.push_back({shown == top_ ? "" : shown.substr(top_.size() + 1), std::move(why),
                         how == Stay::Failed, how == Stay::Anchored});
    return false;
  }

  // Judges the entry `name` of the open folder `dir_fd` (on `mount`, the deepest level's) and
  // removes it, or, for a folder to empty first, opens it for listing into `listing` and adds
  // its level.
  Step enter(int dir_fd, const Mount& mount, const std::string& name, bool top, UniqueFd& listing) {
    auto kept = [&](std::string why, Stay how = Stay::ByRule) {
      keep(path_of(name), std::move(why), how);
      return Step::Kept;
    };
    // O_PATH opens an entry of any kind as it is: a link as the link.
    UniqueFd entry(::openat(dir_fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry) {
      return errno == ENOENT ? Step::Gone : kept(os_error_text(errno), Stay::Failed);
    }
    struct stat st;
    if (::fstat(entry.get(), &st) != 0) return kept(os_error_text(errno), Stay::Failed);
    if (const EntryJudge& judge = top ? rules_.judge : rules_.below; judge) {
      if (auto refused = judge({st, birth_time_ns(entry.get())}); !refused) {
        return kept(refused.error());
      }
    }
    // A link that leads to a known root is the way to it, and stays with it.
    struct stat led_to;
    const bool link = S_ISLNK(st.st_mode);
    const bool leads = link && ::fstatat(dir_fd, name.c_str(), &led_to, 0) == 0;
    if (auto root =
            link ? (leads ? roots_.refuse_removing(led_to) : Status{}) : roots_.refuse_removing(st);
        !root) {
      return kept(root.error(), Stay::Anchored);
    }
    const bool folder = S_ISDIR(st.st_mode);
    const bool only_when_empty = top && rules_.only_when_empty;
    if (!folder || only_when_empty) {
      return unlink_judged(dir_fd, name, st, only_when_empty) ? Step::Gone : Step::Kept;
    }
    const Mount here{st.st_dev, mount_id(entry.get())};
    if (here != mount) return kept(kOtherMount, Stay::Anchored);
    // A read-only folder of the user's own (a package cache makes such) goes all the same; the
    // change is made to the folder judged, through its descriptor, and undone if it stays.
    const std::string self = "/proc/self/fd/" + std::to_string(entry.get());
    const bool opened_up = st.st_uid == ::geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU &&
                           ::chmod(self.c_str(), (st.st_mode & 07777) | S_IRWXU) == 0;
    auto stays = [&](std::string why, Stay how) {
      if (opened_up) (void)::chmod(self.c_str(), st.st_mode & 07777);
      return kept(std::move(why), how);
    };
    UniqueFd opened = open_listing(entry.get(), ".");
    if (!opened) return stays(os_error_text(errno), Stay::Failed);
    if (!rules_.own_copy && holds_root_files(opened.get())) {
      return stays(kUnrecordedRoot, Stay::Anchored);
    }
    Level level{name, st, here, opened_up, {}, true};
    if (auto listed =
            for_each_name(opened.get(), [&](const char* n) { level.names.emplace_back(n); });
        !listed) {
      return stays(listed.error(), Stay::Failed);
    }
    std::reverse(level.names.begin(), level.names.end());
    levels_.push_back(std::move(level));
    listing = std::move(opened);
    return Step::Descended;
  }

  // The folder of the level now deepest, from its child `child_fd` by "..": when that is not the
  // folder judged (the child was moved meanwhile), down again from `top_fd` by the names judged.
  UniqueFd reopen_parent(int child_fd, int top_fd) const {
    auto is = [](const UniqueFd& fd, const struct stat& judged) {
      struct stat st;
      return fd && ::fstat(fd.get(), &st) == 0 && same_entry(st, judged);
    };
    UniqueFd up = open_listing(child_fd, "..");
    if (is(up, levels_.back().st)) return up;
    UniqueFd cur;
    int at = top_fd;
    for (const Level& level : levels_) {
      UniqueFd next = open_listing(at, level.name.c_str(), O_NOFOLLOW);
      if (!is(next, level.st)) return {};
      cur = std::move(next);
      at = cur.get();
    }
    return cur;
  }

  // Removes the entry `name` of `dir_fd` (the deepest level's) judged as `st` (a folder:
  // emptied, and open as `emptied_fd`), unless another is there by now.
  bool unlink_judged(int dir_fd, const std::string& name, const struct stat& st,
                     bool only_when_empty, int emptied_fd = -1) {
    if (before_removal()) before_removal()(path_of(name));
    // Gone from its place: removed by another, or, while it is still linked somewhere, moved
    // out of the tree, where it stays.
    auto gone = [&] {
      struct stat now;
      if (emptied_fd >= 0 && ::fstat(emptied_fd, &now) == 0 && now.st_nlink > 0) {
        return keep(path_of(name), kMovedAway);
      }
      return true;
    };
    // What goes is the entry judged: one swapped in meanwhile stays.
    struct stat now;
    if (::fstatat(dir_fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? gone() : keep(path_of(name), os_error_text(errno), Stay::Failed);
    }
    if (!same_entry(now, st)) return keep(path_of(name), kReplaced);
    const bool folder = S_ISDIR(st.st_mode);
    if (::unlinkat(dir_fd, name.c_str(), folder ? AT_REMOVEDIR : 0) != 0) {
      if (errno == ENOENT) return gone();
      if (folder && only_when_empty && (errno == ENOTEMPTY || errno == EEXIST)) {
        return keep(path_of(name), kNotEmpty);
      }
      return keep(path_of(name), os_error_text(errno), Stay::Failed);
    }
    return true;
  }

  Removal& out_;
  const std::string& top_;
  const RemoveRules& rules_;
  const KnownRootLineage roots_;
  std::vector<Level> levels_;
};

}  // namespace

bool Removal::failed() const {
  return std::any_of(kept.begin(), kept.end(), [](const KeptEntry& k) { return k.failed; });
}

Removal remove_below(int dir_fd, const std::string& name, const RemoveRules& rules) {
  Removal out;
  struct stat st;
  if (!plain_name(name)) {
    out.present = true;
    out.kept.push_back({"", "not a plain name: " + utf8_lossy(name), true});
    return out;
  }
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
    return out;
  }
  out.present = true;
  struct stat parent;
  if (::fstat(dir_fd, &parent) != 0) {
    out.kept.push_back({"", os_error_text(errno), true});
    return out;
  }
  Walk(out, name, rules).run(dir_fd, Mount{parent.st_dev, mount_id(dir_fd)});
  return out;
}

void set_before_removal(std::function<void(const std::string& path)> hook) {
  before_removal() = std::move(hook);
}

std::string kept_text(const Removal& removal) {
  std::string text;
  for (const auto& kept : removal.kept) {
    text += (text.empty() ? "" : "; ") +
            (kept.path.empty() ? std::string() : utf8_lossy(kept.path) + ": ") + kept.why;
  }
  return text;
}

}  // namespace zv::data
