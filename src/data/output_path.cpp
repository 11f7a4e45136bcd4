#include "data/output_path.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <span>

#include "core/home.hpp"
#include "core/subprocess.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/contained_path.hpp"
#include "data/owned_identity.hpp"
#include "data/owned_places.hpp"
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

// The user's home as walked; none when it is unknown or cannot be walked (then it vouches for
// nothing).
std::optional<fs::path> walked_home(const std::optional<fs::path>& home) {
  if (!home || !home->is_absolute()) return std::nullopt;
  WalkedPath walked = walk_path(*home, PathKind::Folder);
  if (walked.kernel_tree || walked.error) return std::nullopt;
  return walked.place();
}

bool in_system_tree(const fs::path& place, const std::optional<fs::path>& home) {
  if (auto h = walked_home(home); h && !names_one_of(*h, kSharedFolders) &&
                                  !names_one_of(*h, kSystemTrees) && lies_below(place, *h)) {
    // The user's own home stays theirs, also where it lives in a system tree (/var/home/…).
    return false;
  }
  return lies_in_one_of(place, kSystemTrees) && !lies_strictly_below_one_of(place, kUserPlaces);
}

// Whether the walk ended on something that is there and is no folder: the last name it met
// and could not go into.
bool names_no_folder(const WalkedPath& walked) {
  if (walked.missing.size() != 1) return false;
  const char* name = walked.missing.front().c_str();
  struct stat st;
  return ::fstatat(walked.folder.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

Error owned_place_refusal(const std::string& named, const std::string& shown) {
  return fail(named + " must not replace a file the program manages or lie in one of its " +
              "folders: " + shown);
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
  const std::string shown = quoted_path(root);
  const std::string system = "不能使用系统目录作为数据目录: " + shown;
  const WalkedPath walked = walk_path(root, PathKind::Folder);
  if (walked.kernel_tree) return fail(system);
  if (walked.error) {
    return fail("无法解析数据目录路径 " + shown + ": " + os_error_text(walked.error));
  }
  const fs::path place = walked.place();
  // A move takes back or cleans up its staging folder whole.
  if (names_staging_folder(place)) return fail("不能使用迁移暂存目录作为数据目录: " + shown);
  if (names_one_of(place, kSharedFolders)) return fail(system);
  if (auto h = walked_home(home)) {
    if (*h == place) return fail("不能使用主目录作为数据目录: " + shown);
    if (lies_below(*h, place)) return fail("不能使用主目录的上级目录作为数据目录: " + shown);
  }
  if (in_system_tree(place, home)) return fail(system);
  if (names_no_folder(walked)) return fail("指定的路径已存在但不是目录");
  return root;
}

Result<fs::path> checked_data_root(std::string_view text) {
  return checked_data_root(text, home_dir());
}

Status refuse_owned_place_as_root(const fs::path& root) {
  const WalkedPath walked = walk_path(root, PathKind::Folder);
  if (walked.kernel_tree || walked.error) return {};
  // A known root itself is fine: the move back to the default root goes there.
  if (KnownRootLineage::take().reach(walked) == OwnedReach::OwnedPlace) {
    return fail("不能使用程序管理的位置作为数据目录: " + quoted_path(root));
  }
  return {};
}

Result<WalkedPath> walked_output_path(const std::string& text, std::string_view argument,
                                      PathKind kind, Links last_link) {
  const std::string named(argument);
  if (holds_control_character(text, Tab::Refused)) {
    return fail(named + " must not contain control characters");
  }
  const fs::path path(text);
  if (!path.is_absolute()) return fail(named + " must be an absolute path: \"" + text + "\"");
  WalkedPath walked = walk_path(path, kind, last_link);
  if (walked.kernel_tree) return fail(named + " must not lead into /proc, /sys or /dev: " + text);
  if (walked.error) {
    return fail(named + " cannot be resolved: " + text + ": " + os_error_text(walked.error));
  }
  const fs::path place = walked.place();
  if (in_system_tree(place, home_dir())) {
    return fail(named + " must not lie in a system folder: " + text);
  }
  if (names_staging_folder(place) || reaches_owned_place(walked)) {
    return owned_place_refusal(named, text);
  }
  return walked;
}

}  // namespace zv::data
