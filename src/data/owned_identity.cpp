#include "data/owned_identity.hpp"

#include <fcntl.h>

#include <algorithm>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/open_below.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"

namespace zv::data {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxDepth = 4096;  // a path of single-letter names fills PATH_MAX before

// A folder and those above it up to "/" ([0] is the folder itself), each as ".." of the one
// before: where it is now, whatever its path said.
struct Level {
  UniqueFd fd;
  std::optional<FolderIdentity> id;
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

// The identities alone, up to the first that cannot be told.
std::vector<FolderIdentity> identities_up(int folder) {
  std::vector<FolderIdentity> ids;
  for (const Level& level : levels_up(folder)) {
    if (!level.id) break;
    ids.push_back(*level.id);
  }
  return ids;
}

// The name under which the folder `parent` holds `child`: `hint` (the walk's name) when that
// is it, else the name a listing finds; none when the child is no longer there.
std::optional<std::string> name_in(int parent, const FolderIdentity& child,
                                   const std::string& hint) {
  auto is_child = [&](const char* name) {
    struct stat st;
    return ::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           FolderIdentity{st.st_dev, st.st_ino} == child;
  };
  if (!hint.empty() && is_child(hint.c_str())) return hint;
  std::optional<std::string> found;
  // A listing that fails finds no name, and an unknown name counts as the program's.
  (void)for_each_name(parent, [&](const char* name) {
    if (!found && is_child(name)) found = name;
  });
  return found;
}

// Whether `relative` (names from a data root down, the first `existing` of them folders that are
// there, at least one name) is a place the program keeps there.
bool is_owned(const std::vector<std::string>& relative, size_t existing) {
  fs::path place;
  for (const std::string& name : relative) place /= name;
  if (is_owned_place(place)) return true;
  // A file in a workspace folder that is not there yet would make that workspace.
  return relative.size() > 2 && to_lower_ascii(relative[0]) == kWorkspacesDirName && existing < 2;
}

}  // namespace

std::optional<FolderIdentity> identity_of(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FolderIdentity{st.st_dev, st.st_ino};
}

KnownRootLineage KnownRootLineage::take() {
  KnownRootLineage lineage;
  for (fs::path& named : known_data_roots()) {
    WalkedPath root = walk_path(named, PathKind::Folder);
    if (root.error || root.kernel_tree) continue;
    std::vector<FolderIdentity> up = identities_up(root.folder.get());
    if (up.empty()) continue;
    lineage.roots_.push_back({std::move(named), std::move(up), std::move(root.missing)});
  }
  return lineage;
}

OwnedReach KnownRootLineage::reach_of(int folder, const fs::path& real,
                                      const std::vector<std::string>& below) const {
  std::vector<Level> levels = levels_up(folder);
  std::vector<std::string> walked_names;
  for (const auto& part : real.relative_path()) walked_names.push_back(part.string());
  // The walk's name of levels[j] in levels[j + 1].
  auto hint = [&](size_t j) {
    return j < walked_names.size() ? walked_names[walked_names.size() - 1 - j] : std::string();
  };
  bool owned = false;
  for (const Root& root : roots_) {
    for (size_t k = 0; k < levels.size(); ++k) {
      if (levels[k].id != root.up.front()) continue;
      std::vector<std::string> relative;
      for (size_t j = k; j-- > 0;) {
        // A folder whose name there cannot be told may be any place of the root's.
        if (!levels[j].id) return OwnedReach::OwnedPlace;
        auto name = name_in(levels[j + 1].fd.get(), *levels[j].id, hint(j));
        if (!name) return OwnedReach::OwnedPlace;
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
      if (relative.empty()) return OwnedReach::KnownRoot;
      owned = owned || is_owned(relative, existing);
      break;
    }
  }
  return owned ? OwnedReach::OwnedPlace : OwnedReach::None;
}

OwnedReach KnownRootLineage::reach(const WalkedPath& walked) const {
  std::vector<std::string> below = walked.missing;
  if (!walked.last.empty()) {
    below.push_back(walked.last);
    UniqueFd named;
    if (walked.missing.empty()) {
      named = UniqueFd(::openat(walked.folder.get(), walked.last.c_str(),
                                O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (named) {
      OwnedReach as_folder = reach_of(named.get(), walked.real / walked.last, {});
      if (as_folder != OwnedReach::None) return as_folder;
    }
  }
  return reach_of(walked.folder.get(), walked.real, below);
}

Status KnownRootLineage::refuse_removing(const struct stat& entry) const {
  if (!S_ISDIR(entry.st_mode)) return {};
  const FolderIdentity id{entry.st_dev, entry.st_ino};
  for (const Root& root : roots_) {
    // The root itself, then each folder above it.
    for (size_t i = 0; i < root.up.size(); ++i) {
      if (root.up[i] != id) continue;
      const bool is_root = i == 0 && root.missing.empty();
      return fail((is_root ? "是数据目录 " : "含有数据目录 ") + path_text(root.named) + "，已保留");
    }
  }
  return {};
}

bool reaches_owned_place(const WalkedPath& walked) {
  return KnownRootLineage::take().reach(walked) != OwnedReach::None;
}

bool lies_in_folder(const WalkedPath& walked, int folder) {
  const auto target = identity_of(folder);
  if (!target) return false;
  const std::vector<FolderIdentity> up = identities_up(walked.folder.get());
  return std::find(up.begin(), up.end(), *target) != up.end();
}

}  // namespace zv::data
