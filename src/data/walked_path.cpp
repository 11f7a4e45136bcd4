#include "data/walked_path.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <optional>

#include "data/contained_path.hpp"

namespace zv::data {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows
constexpr std::string_view kKernelTrees[] = {"/proc", "/sys", "/dev"};

// A folder opened to walk on, to judge and to write in: no read access is needed for that.
UniqueFd open_folder_at(int dir_fd, const char* name) {
  return UniqueFd(::openat(dir_fd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// A proc or sysfs mounted elsewhere than /proc and /sys is the same tree under another name.
bool on_kernel_file_system(int fd) {
  struct statfs info;
  return ::fstatfs(fd, &info) == 0 &&
         (info.f_type == PROC_SUPER_MAGIC || info.f_type == SYSFS_MAGIC);
}

// The names between the slashes, empty ones included: a trailing "/" leaves an empty last one.
std::deque<std::string> names_of(const std::string& text) {
  std::deque<std::string> names;
  size_t start = 0;
  for (;;) {
    size_t slash = text.find('/', start);
    names.push_back(text.substr(start, slash - start));
    if (slash == std::string::npos) return names;
    start = slash + 1;
  }
}

// A file's own name, taken off the end of `names`; none when they end in a folder.
std::optional<std::string> take_last_name(std::deque<std::string>& names) {
  if (names.empty() || names.back().empty() || names.back() == "." || names.back() == "..") {
    return std::nullopt;
  }
  std::string last = std::move(names.back());
  names.pop_back();
  return last;
}

class Walker {
 public:
  explicit Walker(WalkedPath& w) : w_(w) {}

  bool start_at_root() {
    w_.folder = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    w_.real = "/";
    return w_.folder || failed(errno);
  }

  // Walks `names` as folders; false once the walk has ended (an error, a kernel tree).
  bool folders(std::deque<std::string> names) {
    while (!names.empty()) {
      std::string name = std::move(names.front());
      names.pop_front();
      if (name.empty() || name == ".") continue;
      if (!(name == ".." ? up() : down(name, names))) return false;
    }
    return true;
  }

  // The link `name` in the folder reached: its target, put before `rest`, is walked from there
  // (or from "/").
  bool follow(const std::string& name, std::deque<std::string>& rest) {
    if (++links_ > kMaxLinks) return failed(ELOOP);
    char target[PATH_MAX];
    ssize_t n = ::readlinkat(w_.folder.get(), name.c_str(), target, sizeof target);
    if (n < 0) return failed(errno);
    if (static_cast<size_t>(n) == sizeof target) return failed(ENAMETOOLONG);
    const std::string text(target, static_cast<size_t>(n));
    std::deque<std::string> steps = names_of(text);
    rest.insert(rest.begin(), steps.begin(), steps.end());
    return !text.starts_with('/') || start_at_root();
  }

 private:
  bool failed(int err) {
    w_.error = err;
    return false;
  }

  bool up() {
    if (!w_.missing.empty()) {
      w_.missing.pop_back();
      return true;
    }
    UniqueFd parent(::openat(w_.folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return failed(errno);
    w_.folder = std::move(parent);
    w_.real = w_.real.parent_path();
    return true;
  }

  bool down(const std::string& name, std::deque<std::string>& rest) {
    if (!w_.missing.empty()) {
      w_.missing.push_back(name);
      return true;
    }
    fs::path next = w_.real / name;
    if (in_kernel_tree(next)) {
      w_.kernel_tree = true;
      return false;
    }
    if (UniqueFd opened = open_folder_at(w_.folder.get(), name.c_str())) {
      if (on_kernel_file_system(opened.get())) {
        w_.kernel_tree = true;
        return false;
      }
      w_.folder = std::move(opened);
      w_.real = std::move(next);
      return true;
    }
    const int err = errno;
    struct stat st;
    if (::fstatat(w_.folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return failed(errno);
    } else if (S_ISLNK(st.st_mode)) {
      return follow(name, rest);
    } else if (S_ISDIR(st.st_mode)) {
      return failed(err);
    }
    // Not there, or no folder: making it is what fails then.
    w_.missing.push_back(name);
    return true;
  }

  WalkedPath& w_;
  int links_ = 0;
};

}  // namespace

fs::path WalkedPath::place() const {
  fs::path p = real;
  for (const std::string& name : missing) p /= name;
  if (!last.empty()) p /= last;
  return p;
}

bool in_kernel_tree(const fs::path& path) {
  return std::any_of(std::begin(kKernelTrees), std::end(kKernelTrees),
                     [&](std::string_view tree) { return lies_below(path, fs::path(tree)); });
}

WalkedPath walk_path(const fs::path& absolute, PathKind kind, Links last_link) {
  WalkedPath w;
  // A NUL would end a name early, so another place than the text's would be walked.
  if (absolute.native().find('\0') != std::string::npos) {
    w.error = EINVAL;
    return w;
  }
  Walker walker(w);
  if (!walker.start_at_root()) return w;
  std::deque<std::string> names = names_of(absolute.native());
  std::optional<std::string> last;
  if (kind == PathKind::File) last = take_last_name(names);
  if (!walker.folders(std::move(names))) return w;
  // A link in the file's own place leads to another folder and name.
  while (last && last_link == Links::Follow && w.missing.empty()) {
    struct stat st;
    if (::fstatat(w.folder.get(), last->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(st.st_mode)) {
      break;
    }
    std::deque<std::string> target;
    if (!walker.follow(*last, target)) return w;
    last = take_last_name(target);
    if (!walker.folders(std::move(target))) return w;
  }
  w.last = last.value_or("");
  if (in_kernel_tree(w.place())) w.kernel_tree = true;
  return w;
}

}  // namespace zv::data
