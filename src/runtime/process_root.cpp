/*
 * Decides whether a process works on a given data root from what /proc shows of it. A non-empty
 * ZELMORVIN_ROOT in its environment decides alone. Failing that, a working folder lying below the
 * root counts. As a last step, the root derived from the process's HOME, or from its account's
 * home folder when HOME is unset, is compared. Folders are compared by device and inode where both
 * exist, else by normalized path.
 */
#include "runtime/process_root.hpp"

#include <pwd.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/regular_file.hpp"
#include "data/contained_path.hpp"
#include "data/paths.hpp"
#include "runtime/process_info.hpp"

namespace zv::runtime {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> env_value(std::string_view environ, std::string_view name) {
  while (!environ.empty()) {
    // The environ text is NUL-separated NAME=value entries, and the first match wins. The '='
    // check keeps "HOMEX=…" from matching "HOME", and "HOME=" yields an empty value.
    size_t end = environ.find('\0');
    std::string_view entry = environ.substr(0, end);
    if (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
        entry[name.size()] == '=') {
      return std::string(entry.substr(name.size() + 1));
    }
    if (end == std::string_view::npos) break;
    environ.remove_prefix(end + 1);
  }
  return std::nullopt;
}

// One folder under two names: the same file once both exist, else the same path once links,
// "." and ".." are resolved.
bool same_folder(const fs::path& a, const fs::path& b) {
  struct stat sa, sb;
  // Equal device and inode catch two different paths that lead to the same folder, such as one
  // through a symlink.
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  std::error_code ec_a, ec_b;
  // This is used when either folder is missing. weakly_canonical resolves the part that exists,
  // and any error counts as different folders.
  fs::path ca = fs::weakly_canonical(fs::absolute(a, ec_a), ec_a);
  fs::path cb = fs::weakly_canonical(fs::absolute(b, ec_b), ec_b);
  return !ec_a && !ec_b && ca.lexically_normal() == cb.lexically_normal();
}

std::optional<fs::path> account_home(uid_t uid) {
  const passwd* pw = ::getpwuid(uid);
  // No account entry, or an empty home field, gives none.
  if (!pw || !pw->pw_dir || !*pw->pw_dir) return std::nullopt;
  return fs::path(pw->pw_dir);
}

}  // namespace

bool process_uses_root(uint32_t pid, const fs::path& root) {
  fs::path proc = fs::path("/proc") / std::to_string(pid);
  // A process whose environment cannot be read, because it is gone or belongs to another user, is
  // on no known root.
  auto environ = read_file(proc / "environ", {.max_bytes = kSmallFileCap});
  if (!environ) return false;
  // The path the kernel shows of the working folder; "/proc/<pid>/cwd" itself reaches the
  // folder even where that path no longer leads to it.
  fs::path cwd_link = proc / "cwd";
  if (auto named = env_value(*environ, "ZELMORVIN_ROOT"); named && !named->empty()) {
    fs::path env_root(*named);
    // A relative root is joined onto /proc/<pid>/cwd, so stat follows the kernel's link into the
    // folder the process actually uses.
    return same_folder(env_root.is_absolute() ? env_root : cwd_link / env_root, root);
  }
  std::error_code ec;
  fs::path cwd = fs::read_symlink(cwd_link, ec);
  fs::path own = fs::weakly_canonical(fs::absolute(root, ec), ec);
  // If either path could not be had, this test is skipped and the home check decides.
  if (!cwd.empty() && !own.empty() && data::lies_below(cwd, own)) return true;
  std::optional<fs::path> home;
  if (auto named = env_value(*environ, "HOME"); named && !named->empty()) {
    home = fs::path(*named);
  } else if (auto info = read_process(pid)) {
    // Without HOME, the home folder of the process's real uid stands in.
    home = account_home(info->uid);
  }
  return home && same_folder(data::root_dir_for_home(*home), root);
}

}  // namespace zv::runtime
