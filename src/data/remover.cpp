#include "data/remover.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <limits>
#include <optional>

#include "core/subprocess.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"
#include "data/open_below.hpp"
#include "data/owned_identity.hpp"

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

EntryJudge only_entry(uint64_t dev, uint64_t ino, std::string why) {
  return [dev, ino, why = std::move(why)](const struct stat& now) -> Status {
    if (static_cast<uint64_t>(now.st_dev) == dev && static_cast<uint64_t>(now.st_ino) == ino) {
      return {};
    }
    return fail(why);
  };
}

namespace {

std::string below(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::function<void(const std::string&)>& before_removal() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

class Walk {
 public:
  // The known roots are taken once for the whole tree: every folder in it is asked about them.
  Walk(Removal& out, const std::string& top)
      : out_(out), top_(top), roots_(KnownRootLineage::take()) {}

  // Removes the entry `name` of the open folder `dir_fd` (on `mount`), found at `shown` below
  // the folder the remover was given; whether it is gone.
  bool remove(int dir_fd, const Mount& mount, const std::string& name, const std::string& shown,
              const RemoveRules& rules) {
    // O_PATH opens an entry of any kind as it is: a link as the link.
    UniqueFd entry(::openat(dir_fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry) return errno == ENOENT ? true : keep(shown, os_error_text(errno));
    struct stat st;
    if (::fstat(entry.get(), &st) != 0) return keep(shown, os_error_text(errno));
    if (rules.judge) {
      if (auto refused = rules.judge(st); !refused) return keep(shown, refused.error());
    }
    // A link that leads to a known root is the way to it, and stays with it.
    struct stat led_to;
    const bool link = S_ISLNK(st.st_mode);
    const bool leads = link && ::fstatat(dir_fd, name.c_str(), &led_to, 0) == 0;
    if (auto root =
            link ? (leads ? roots_.refuse_removing(led_to) : Status{}) : roots_.refuse_removing(st);
        !root) {
      return keep(shown, root.error());
    }
    const bool folder = S_ISDIR(st.st_mode);
    if (folder) {
      const Mount here{st.st_dev, mount_id(entry.get())};
      if (here != mount) return keep(shown, kOtherMount);
      if (!rules.only_when_empty && !empty_folder(entry.get(), st, here, shown)) return false;
    }
    if (before_removal()) before_removal()(shown);
    // What goes is the entry judged: one swapped in meanwhile stays.
    struct stat now;
    if (::fstatat(dir_fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? true : keep(shown, os_error_text(errno));
    }
    if (!same_entry(now, st)) return keep(shown, kReplaced);
    if (::unlinkat(dir_fd, name.c_str(), folder ? AT_REMOVEDIR : 0) != 0) {
      if (errno == ENOENT) return true;
      if (folder && rules.only_when_empty && (errno == ENOTEMPTY || errno == EEXIST)) {
        return keep(shown, kNotEmpty);
      }
      return keep(shown, os_error_text(errno));
    }
    return true;
  }

 private:
  // Records what stays, by its path below the entry given.
  bool keep(const std::string& shown, std::string why) {
    out_.kept.push_back({shown == top_ ? "" : shown.substr(top_.size() + 1), std::move(why)});
    return false;
  }

  // Removes what the folder `entry` (opened as it is, with status `st`) holds; whether all of it
  // went.
  bool empty_folder(int entry, const struct stat& st, const Mount& mount,
                    const std::string& shown) {
    // A read-only folder of the user's own (a package cache makes such) goes all the same; the
    // change is made to the folder judged, through its descriptor, and undone if it stays.
    const std::string self = "/proc/self/fd/" + std::to_string(entry);
    const bool opened_up = st.st_uid == ::geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU &&
                           ::chmod(self.c_str(), (st.st_mode & 07777) | S_IRWXU) == 0;
    UniqueFd folder(::openat(entry, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    bool all = folder || keep(shown, os_error_text(errno));
    std::vector<std::string> names;
    if (folder)
      for_each_name(folder.get(), [&names](const char* name) { names.emplace_back(name); });
    for (const auto& name : names) {
      all = remove(folder.get(), mount, name, below(shown, name), {}) && all;
    }
    if (!all && opened_up) (void)::chmod(self.c_str(), st.st_mode & 07777);
    return all;
  }

  Removal& out_;
  const std::string& top_;
  const KnownRootLineage roots_;
};

}  // namespace

Removal remove_below(int dir_fd, const std::string& name, const RemoveRules& rules) {
  Removal out;
  struct stat st;
  if (!plain_name(name)) {
    out.present = true;
    out.kept.push_back({"", "not a plain name: " + utf8_lossy(name)});
    return out;
  }
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
    return out;
  }
  out.present = true;
  struct stat parent;
  if (::fstat(dir_fd, &parent) != 0) {
    out.kept.push_back({"", os_error_text(errno)});
    return out;
  }
  Walk(out, name).remove(dir_fd, Mount{parent.st_dev, mount_id(dir_fd)}, name, name, rules);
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
