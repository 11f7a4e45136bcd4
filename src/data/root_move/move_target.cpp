#include "data/root_move/move_target.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string_view>

#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/contained_path.hpp"
#include "data/file_helpers.hpp"
#include "data/output_path.hpp"
#include "data/owned_identity.hpp"
#include "data/owned_places.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"
#include "data/root_lease.hpp"
#include "data/root_move/journal.hpp"
#include "data/root_move/settle.hpp"

namespace zv::data {

namespace {

// The moved folder of the current root that `target` is or lies in, if any: copying a folder
// into itself would descend into its own output without end. Judged by identity where the
// folder is there, so no other name of it (a link, a bind mount) hides it.
std::optional<std::string> moved_dir_containing(const fs::path& source, const fs::path& target) {
  const WalkedPath place = walk_path(target, PathKind::Folder);
  if (place.error || place.kernel_tree) return std::nullopt;
  for (const char* name : kMovedDirNames) {
    const WalkedPath dir = walk_path(source / name, PathKind::Folder);
    if (dir.error || dir.kernel_tree) continue;
    if (dir.missing.empty() ? lies_in_folder(place, dir.folder.get())
                            : lies_below(place.place(), dir.place())) {
      return name;
    }
  }
  return std::nullopt;
}

std::string target_inside_message(const std::string& item) {
  return "目标路径位于当前数据目录的 " + item + " 文件夹内，无法迁移";
}

// The longest item name a move places in a target (and copies into its staging folder).
size_t longest_item_name() {
  size_t longest = 0;
  for (const char* name : kMovedDirNames)
    longest = std::max(longest, std::string_view(name).size());
  for (const char* name : kMovedFileNames)
    longest = std::max(longest, std::string_view(name).size());
  return longest;
}

// What prepare_new_root and the placing of the items would refuse, foreseen without making
// anything: names the system takes (each name, and the paths the move writes in the target,
// within its limits), no link on the way that leads nowhere, and the nearest folder on the way
// taking new entries, the target, where it is there, the probe.
Status foresee_new_root(const fs::path& target) {
  const std::string too_long = "无法创建目标目录: " + os_error_text(ENAMETOOLONG);
  for (const auto& part : target) {
    if (part.string().size() > NAME_MAX) return fail(too_long);
  }
  const size_t deepest = target.string().size() + 1 + std::string_view(kMoveStagingName).size() +
                         1 + longest_item_name();
  if (deepest >= PATH_MAX) return fail(too_long);
  // The nearest of the target and the folders above it that is there, links followed, as the
  // move's making of the folders follows them: a link on the way that leads nowhere is in the way.
  std::optional<fs::path> there;
  for (fs::path p = target; !p.empty(); p = p.parent_path()) {
    if (path_exists(p)) {
      there = p;
      break;
    }
    if (entry_exists(p))
      return fail("无法创建目标目录: " + quoted_path(p) + " 是指向不存在位置的链接");
    if (p == p.parent_path()) break;
  }
  if (!there) return {};
  const bool is_target = *there == target;
  const std::string refused = is_target ? "目标目录无写入权限: " : "无法创建目标目录: ";
  if (!path_is_dir(*there)) return fail(refused + os_error_text(ENOTDIR));
  if (::faccessat(AT_FDCWD, there->c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return fail(refused + os_error_text(errno));
  }
  return {};
}

// Whether ZELMORVIN_ROOT names the root in effect.
bool root_set_by_environment() {
  return environment_root().has_value();
}

std::string root_from_environment_message(const fs::path& root) {
  return "当前数据目录 " + quoted_path(root) +
         " 由环境变量 ZELMORVIN_ROOT 指定，无法迁移：迁移后程序仍会使用该目录。"
         "请先取消 ZELMORVIN_ROOT 再迁移，或把它改为新的目录。";
}

// What refuses a move of the data root `source` into `target` before anything waits or is made
// (so a refused target leaves no folder behind).
Status refuse_move_from(const fs::path& source, const fs::path& target,
                        const RootInUseCheck& in_use) {
  if (auto inside = moved_dir_containing(source, target)) {
    return fail(target_inside_message(*inside));
  }
  ZV_CHECK(refuse_staging_holding_a_root(target));
  // The program would go on using the emptied root the variable names.
  if (root_set_by_environment()) return fail(root_from_environment_message(source));
  if (in_use) ZV_CHECK(in_use(source));
  return RootLease::refuse_while_long_work_runs(source);
}

}  // namespace

bool same_root(const fs::path& source, const fs::path& target) {
  if (same_path(source, target)) return true;
  const WalkedPath there = walk_path(target, PathKind::Folder);
  const WalkedPath root = walk_path(source, PathKind::Folder);
  for (const WalkedPath* walked : {&there, &root}) {
    if (walked->error || walked->kernel_tree || !walked->missing.empty()) return false;
  }
  const auto id = identity_of(there.folder.get());
  return id && id == identity_of(root.folder.get());
}

Status refuse_same_root(const fs::path& in_effect, const fs::path& target, bool migrate,
                        const RootConfig& recorded) {
  const std::string custom = recorded.custom_root.value_or("");
  const fs::path named = custom.empty() ? default_root_dir() : fs::path(custom);
  // A record naming a root that is not there (the default one is in use instead) is a change to
  // make, not the same root.
  const bool same = root_set_by_environment()
                        ? same_root(target, migrate ? in_effect : named)
                        : same_root(target, in_effect) && same_root(named, in_effect);
  if (same) return fail(kSamePlace);
  return {};
}

Status refuse_move_target(const fs::path& source, const fs::path& target,
                          const RootInUseCheck& in_use) {
  // Copied into itself, every item would be "already at the target" and nothing would move.
  if (same_root(source, target)) return fail(kSamePlace);
  if (path_exists(source)) ZV_CHECK(refuse_move_from(source, target, in_use));
  ZV_CHECK(refuse_owned_place_as_root(target));
  return foresee_new_root(target);
}

std::string leftover_staging_message(const fs::path& target) {
  return "目标目录中已有迁移暂存目录 " + quoted_path(move_staging_dir(target)) +
         "，它不属于任何未完成的迁移，已拒绝迁移，未做任何更改。请检查其中的内容，"
         "确认无用后删除它再迁移。";
}

bool holds_leftover_staging(const fs::path& target) {
  if (move_pending()) return false;
  const fs::path staging = move_staging_dir(target);
  if (!entry_exists(staging)) return false;
  if (!entry_is_dir(staging)) return true;
  std::error_code ec;
  return !fs::is_empty(staging, ec) || ec;
}

}  // namespace zv::data
