#include "data/owned_identity.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "data/open_below.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"

namespace zv::data {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxDepth = 4096;  // a path of single-letter names fills PATH_MAX before

struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> identity_of(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

// A folder and those above it up to "/" ([0] is the folder itself), each as ".." of the one
// before: where it is now, whatever its path said.
struct Level {
  UniqueFd fd;
  std::optional<Identity> id;
};
std::vector<Level> levels_up(int folder) {
  std::vector<Level> levels;
  UniqueFd fd(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  while (fd && levels.size() < kMaxDepth) {
    auto id = identity_of(fd.get());
    if (!levels.empty() && id == levels.back().id) break;  // ".." of "/" is "/"
    UniqueFd parent(::openat(fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    levels.push_back({std::move(fd), id});
    fd = std::move(parent);
  }
  return levels;
}

// The name under which the folder `parent` holds `child`: `hint` (the walk's name) when that
// is it, else the name a listing finds; none when the child is no longer there.
std::optional<std::string> name_in(int parent, const Identity& child, const std::string& hint) {
  auto is_child = [&](const char* name) {
    struct stat st;
    return ::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           Identity{st.st_dev, st.st_ino} == child;
  };
  if (!hint.empty() && is_child(hint.c_str())) return hint;
  std::optional<std::string> found;
  for_each_name(parent, [&](const char* name) {
    if (!found && is_child(name)) found = name;
  });
  return found;
}

// Whether `relative` (names from a data root down, the first `existing` of them folders that are
// there) is the root itself or a place the program keeps there.
bool is_owned(const std::vector<std::string>& relative, size_t existing) {
  if (relative.empty()) return true;
  fs::path place;
  for (const std::string& name : relative) place /= name;
  if (is_owned_place(place)) return true;
  // A file in a workspace folder that is not there yet would make that workspace.
  return relative.size() > 2 && to_lower_ascii(relative[0]) == kWorkspacesDirName && existing < 2;
}

// The folder `folder` (reached at the path `real`) with the names `below` it, judged against
// every known root.
bool folder_reaches_owned_place(int folder, const fs::path& real,
                                const std::vector<std::string>& below) {
  std::vector<Level> levels = levels_up(folder);
  std::vector<std::string> walked_names;
  for (const auto& part : real.relative_path()) walked_names.push_back(part.string());
  // The walk's name of levels[j] in levels[j + 1].
  auto hint = [&](size_t j) {
    return j < walked_names.size() ? walked_names[walked_names.size() - 1 - j] : std::string();
  };
  for (const fs::path& known : known_data_roots()) {
    WalkedPath root = walk_path(known, PathKind::Folder);
    if (root.error || root.kernel_tree) continue;
    const auto root_id = identity_of(root.folder.get());
    if (!root_id) continue;
    for (size_t k = 0; k < levels.size(); ++k) {
      if (levels[k].id != root_id) continue;
      std::vector<std::string> relative;
      for (size_t j = k; j-- > 0;) {
        // A folder whose name there cannot be told may be any place of the root's.
        if (!levels[j].id) return true;
        auto name = name_in(levels[j + 1].fd.get(), *levels[j].id, hint(j));
        if (!name) return true;
        relative.push_back(std::move(*name));
      }
      size_t existing = relative.size();
      relative.insert(relative.end(), below.begin(), below.end());
      // A root that is not there yet: the place lies in it when it goes down by the root's
      // missing names, and everything there is missing too.
      if (!root.missing.empty()) {
        if (relative.size() < root.missing.size() ||
            !std::equal(root.missing.begin(), root.missing.end(), relative.begin())) {
          break;
        }
        relative.erase(relative.begin(),
                       relative.begin() + static_cast<std::ptrdiff_t>(root.missing.size()));
        existing = 0;
      }
      if (is_owned(relative, existing)) return true;
      break;
    }
  }
  return false;
}

}  // namespace

bool reaches_owned_place(const WalkedPath& walked) {
  std::vector<std::string> below = walked.missing;
  if (!walked.last.empty()) {
    below.push_back(walked.last);
    UniqueFd named(::openat(walked.folder.get(), walked.last.c_str(),
                            O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (named && folder_reaches_owned_place(named.get(), walked.real / walked.last, {})) {
      return true;
    }
  }
  return folder_reaches_owned_place(walked.folder.get(), walked.real, below);
}

}  // namespace zv::data
