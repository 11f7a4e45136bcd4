#include "data/output_path.hpp"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <span>
#include <vector>

#include "core/home.hpp"
#include "core/subprocess.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/contained_path.hpp"
#include "data/owned_identity.hpp"
#include "data/owned_places.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"
#include "data/walked_path.hpp"

namespace zv::data {

namespace fs = std::filesystem;

namespace {

// Top-level folders that hold the users' own folders: refused themselves as a root, accepted
// below.
constexpr std::string_view kSharedFolders[] = {"/",    "/home", "/media", "/mnt",
                                               "/opt", "/root", "/srv",   "/tmp"};
// The system's own trees: refused with everything below them (boot and package files, run-time
// and spool folders)…
constexpr std::string_view kSystemTrees[] = {
    "/bin",        "/boot", "/dev", "/efi",  "/etc",  "/lib", "/lib32", "/lib64", "/libx32",
    "/lost+found", "/proc", "/run", "/sbin", "/snap", "/sys", "/usr",   "/var"};
// …but for the places in them where users keep their own files (refused themselves).
constexpr std::string_view kUserPlaces[] = {"/run/media", "/var/tmp"};

constexpr int kMaxLinks = 40;  // as the kernel allows

bool lies_in_one_of(const fs::path& path, std::span<const std::string_view> trees) {
  return std::any_of(trees.begin(), trees.end(),
                     [&](std::string_view t) { return lies_below(path, fs::path(t)); });
}

bool names_one_of(const fs::path& path, std::span<const std::string_view> folders) {
  return std::any_of(folders.begin(), folders.end(),
                     [&](std::string_view f) { return path == fs::path(f); });
}

bool lies_strictly_below_one_of(const fs::path& path, std::span<const std::string_view> folders) {
  return std::any_of(folders.begin(), folders.end(), [&](std::string_view f) {
    return path != fs::path(f) && lies_below(path, fs::path(f));
  });
}

// A proc or sysfs mounted elsewhere than /proc and /sys is the same tree under another name.
bool on_kernel_file_system(const fs::path& dir) {
  struct statfs fs_info;
  return ::statfs(dir.c_str(), &fs_info) == 0 &&
         (fs_info.f_type == PROC_SUPER_MAGIC || fs_info.f_type == SYSFS_MAGIC);
}

fs::path without_trailing_slash(fs::path p) {
  p = p.lexically_normal();
  if (p.filename().empty() && p != p.root_path()) p = p.parent_path();
  return p;
}

struct Resolution {
  fs::path path;             // links, "." and ".." resolved; a missing rest appended as named
  bool exists = false;       // the whole path names something
  bool is_dir = false;       // …and that is a folder
  bool kernel_tree = false;  // it led into /proc, /sys or /dev (by name or by file system)
  int error = 0;             // a step that could not be taken (no permission, a link loop)
};

// Resolves an absolute path one component at a time, reading each link itself instead of letting
// the system follow it: a link into the kernel's trees is caught before it is followed, so the
// answer never depends on which process asks.
Resolution resolve_outside(const fs::path& absolute) {
  Resolution r;
  const fs::path relative = absolute.relative_path();
  std::deque<fs::path> todo(relative.begin(), relative.end());
  fs::path current = "/";
  int links = 0;
  while (!todo.empty()) {
    fs::path name = std::move(todo.front());
    todo.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      current = current.parent_path();
      continue;
    }
    fs::path next = current / name;
    if (in_kernel_tree(next)) {
      r.kernel_tree = true;
      return r;
    }
    struct stat st;
    if (::lstat(next.c_str(), &st) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) {
        r.error = errno;
        return r;
      }
      // Nothing there yet: the rest is what would be made, read as named.
      for (auto& rest : todo) next /= rest;
      r.path = without_trailing_slash(next);
      r.kernel_tree = in_kernel_tree(r.path);
      return r;
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) {
        r.error = ELOOP;
        return r;
      }
      std::error_code ec;
      fs::path target = fs::read_symlink(next, ec);
      if (ec) {
        r.error = ec.value();
        return r;
      }
      if (target.is_absolute()) current = "/";
      const fs::path steps = target.relative_path();
      todo.insert(todo.begin(), steps.begin(), steps.end());
      continue;
    }
    if (S_ISDIR(st.st_mode) && on_kernel_file_system(next)) {
      r.kernel_tree = true;
      return r;
    }
    current = std::move(next);
  }
  struct stat st;
  r.path = current;
  r.exists = true;
  r.is_dir = ::stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return r;
}

// The user's home, resolved; none when it is unknown or itself a system or shared folder (then
// it vouches for nothing).
std::optional<fs::path> resolved_home(const std::optional<fs::path>& home) {
  if (!home || !home->is_absolute()) return std::nullopt;
  Resolution r = resolve_outside(*home);
  if (r.kernel_tree || r.error) return std::nullopt;
  return r.path;
}

bool in_system_tree(const fs::path& resolved, const std::optional<fs::path>& home) {
  if (auto h = resolved_home(home); h && !names_one_of(*h, kSharedFolders) &&
                                    !names_one_of(*h, kSystemTrees) && lies_below(resolved, *h)) {
    // The user's own home stays theirs, also where it lives in a system tree (/var/home/…).
    return false;
  }
  return lies_in_one_of(resolved, kSystemTrees) &&
         !lies_strictly_below_one_of(resolved, kUserPlaces);
}

// A resolved path seen from a data root it is, or lies below: the root's folder and the path
// relative to it ("." for the root itself).
struct InRoot {
  fs::path root;
  fs::path relative;
};

// Judged by the names, and by identity where the root exists, so another spelling of the same
// folder (a bind mount, a file system that ignores case) is caught too.
std::optional<InRoot> seen_from_root(const fs::path& resolved, const fs::path& root) {
  Resolution r = resolve_outside(root);
  if (r.kernel_tree || r.error) return std::nullopt;
  if (lies_below(resolved, r.path)) return InRoot{r.path, resolved.lexically_relative(r.path)};
  struct stat root_st;
  if (!r.exists || ::stat(r.path.c_str(), &root_st) != 0) return std::nullopt;
  for (fs::path p = resolved;; p = p.parent_path()) {
    struct stat st;
    if (::stat(p.c_str(), &st) == 0 && st.st_dev == root_st.st_dev && st.st_ino == root_st.st_ino) {
      return InRoot{p, resolved.lexically_relative(p)};
    }
    if (p == p.parent_path()) return std::nullopt;
  }
}

// Whether the place lies in a workspace folder that is not there yet: writing there would make
// that workspace.
bool makes_a_workspace(const InRoot& place) {
  auto part = place.relative.begin();
  if (part == place.relative.end() || to_lower_ascii(part->string()) != kWorkspacesDirName) {
    return false;
  }
  const fs::path workspaces = place.root / *part;
  if (++part == place.relative.end()) return false;
  return !entry_is_dir(workspaces / *part);
}

// Whether a resolved path is a data root the program knows, or meets what the program keeps in
// one.
bool meets_owned_place(const fs::path& resolved) {
  for (const fs::path& root : known_data_roots()) {
    auto place = seen_from_root(resolved, root);
    if (place &&
        (place->relative == "." || is_owned_place(place->relative) || makes_a_workspace(*place))) {
      return true;
    }
  }
  return false;
}

// Whether `given` or what it resolves to names a move's staging folder or a place in one.
bool in_staging_folder(const fs::path& given, const Resolution& r) {
  return names_staging_folder(given.lexically_normal()) || names_staging_folder(r.path);
}

Error owned_place_refusal(const std::string& named, const std::string& shown) {
  return fail(named + " must not replace a file the program manages or lie in one of its " +
              "folders: " + shown);
}

// The rules for an output path, absolute and free of control characters, named `shown` in the
// refusals.
Status judge_output_path(const fs::path& path, const std::string& shown, const std::string& named) {
  Resolution r = resolve_outside(path);
  if (r.kernel_tree) return fail(named + " must not lead into /proc, /sys or /dev: " + shown);
  if (r.error) return fail(named + " cannot be resolved: " + shown + ": " + os_error_text(r.error));
  if (in_system_tree(r.path, home_dir())) {
    return fail(named + " must not lie in a system folder: " + shown);
  }
  if (in_staging_folder(path, r) || meets_owned_place(r.path)) {
    return owned_place_refusal(named, shown);
  }
  return {};
}

}  // namespace

Result<fs::path> checked_data_root(std::string_view text, const std::optional<fs::path>& home) {
  if (holds_control_character(text, Tab::Refused)) {
    return fail("数据目录路径不能包含控制字符");
  }
  fs::path root{std::string(text)};
  if (!root.is_absolute()) {
    return fail("请使用绝对路径（如 D:\\MyData\\.zelmorvin 或 /data/zelmorvin）");
  }
  const std::string shown = path_text(root);
  const std::string system = "不能使用系统目录作为数据目录: " + shown;
  Resolution r = resolve_outside(root);
  if (r.kernel_tree) return fail(system);
  if (r.error) return fail("无法解析数据目录路径 " + shown + ": " + os_error_text(r.error));
  // A move takes back or cleans up its staging folder whole.
  if (in_staging_folder(root, r)) return fail("不能使用迁移暂存目录作为数据目录: " + shown);
  if (names_one_of(r.path, kSharedFolders)) return fail(system);
  if (auto h = resolved_home(home)) {
    if (*h == r.path) return fail("不能使用主目录作为数据目录: " + shown);
    if (lies_below(*h, r.path)) return fail("不能使用主目录的上级目录作为数据目录: " + shown);
  }
  if (in_system_tree(r.path, home)) return fail(system);
  if (r.exists && !r.is_dir) return fail("指定的路径已存在但不是目录");
  return root;
}

Result<fs::path> checked_data_root(std::string_view text) {
  return checked_data_root(text, home_dir());
}

Status refuse_owned_place_as_root(const fs::path& root) {
  Resolution r = resolve_outside(root);
  if (r.kernel_tree || r.error) return {};
  // A known root itself is fine: the move back to the default root goes there.
  for (const fs::path& known : known_data_roots()) {
    if (auto place = seen_from_root(r.path, known); place && place->relative == ".") return {};
  }
  if (meets_owned_place(r.path)) {
    return fail("不能使用程序管理的位置作为数据目录: " + path_text(root));
  }
  return {};
}

Result<fs::path> checked_output_path(const std::string& text, std::string_view argument) {
  const std::string named(argument);
  if (holds_control_character(text, Tab::Refused)) {
    return fail(named + " must not contain control characters");
  }
  fs::path path(text);
  if (!path.is_absolute()) return fail(named + " must be an absolute path: \"" + text + "\"");
  ZV_CHECK(judge_output_path(path, text, named));
  return path;
}

Status check_walked_output(const WalkedPath& walked, const std::string& shown,
                           std::string_view argument) {
  const std::string named(argument);
  if (walked.kernel_tree) return fail(named + " must not lead into /proc, /sys or /dev: " + shown);
  if (walked.error) {
    return fail(named + " cannot be resolved: " + shown + ": " + os_error_text(walked.error));
  }
  ZV_CHECK(judge_output_path(walked.place(), shown, named));
  if (reaches_owned_place(walked)) return owned_place_refusal(named, shown);
  return {};
}

}  // namespace zv::data
