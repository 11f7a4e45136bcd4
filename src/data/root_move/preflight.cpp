/*
 * Checks a proposed new data root without changing anything. The path is trimmed and must be
 * absolute; a target that is the current root, or no usable data root, is answered at once with
 * that reason. Otherwise each moved folder and file present in the current root is sized, and the
 * target's free space is probed. The verdict keeps a fixed order: the move's refusals, an empty
 * root, a leftover staging folder, an unmeasured item, then lack of room. Refusals come back as
 * the info's reason, not as a failure.
 */
#include "data/root_move/preflight.hpp"

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/contained_path.hpp"
#include "data/file_helpers.hpp"
#include "data/open_below.hpp"
#include "data/output_path.hpp"
#include "data/owned_places.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"

namespace zv::data {

namespace {

// Bytes per reported megabyte: 3,145,728 bytes show as 3.0.
constexpr double kMiB = 1024.0 * 1024.0;

}  // namespace

void to_json(Json& j, const MigrateEntry& e) {
  j = Json::object();
  j["name"] = e.name;
  j["sizeMb"] = e.size_mb;
  j["existsAtTarget"] = e.exists_at_target;
  j["isDir"] = e.is_dir;
}

void to_json(Json& j, const MigratePreflightInfo& info) {
  j = Json::object();
  j["sourcePath"] = info.source_path;
  j["sourceSizeMb"] = info.source_size_mb;
  j["targetPath"] = info.target_path;
  j["targetFreeMb"] = info.target_free_mb;
  j["entries"] = info.entries;
  j["canMigrate"] = info.can_migrate;
  j["reason"] = info.reason;
}

Result<MigratePreflightInfo> preflight_migrate_root(
    const std::string& target_path, const std::function<double(const fs::path&)>& free_space,
    const RootInUseCheck& in_use) {
  std::string trimmed(trim_unicode(target_path));
  fs::path target(trimmed);
  if (!target.is_absolute()) return fail("请使用绝对路径");
  fs::path source = zelmorvin_root_dir();
  MigratePreflightInfo info;
  info.source_path = path_text(source);
  info.target_path = trimmed;
  if (same_root(source, target)) {
    info.reason = kSamePlace;
    return info;
  }
  if (auto refused = checked_data_root(trimmed); !refused) {
    info.reason = refused.error();
    return info;
  }

  // Sized as the move copies them: links as links, each folder once.
  auto source_fd = open_dir(source, Links::Follow);
  uint64_t total = 0;
  // An item already at the target still counts in `total` and in its entry, but not here, so room
  // is judged only against what would be copied.
  MoveMeasure copied;  // what the move copies: the items the target lacks
  std::optional<std::string> unmeasured;
  auto add = [&](const char* name, bool is_dir) {
    uint64_t bytes = 0;
    const bool at_target = path_exists(target / name);
    if (source_fd) {
      auto measured = measure_move_item(source_fd->get(), source, name, is_dir);
      // Only the first measuring failure is kept as the reason; later ones do not replace it.
      if (!measured && !unmeasured) unmeasured = move_item_failed(name, is_dir, measured.error());
      if (measured) {
        bytes = measured->bytes;
        if (!at_target) copied.add(*measured);
      }
    }
    total += bytes;
    info.entries.push_back({name, static_cast<double>(bytes) / kMiB, at_target, is_dir});
  };
  for (const char* name : kMovedDirNames) {
    if (path_is_dir(source / name)) add(name, true);
  }
  for (const char* name : kMovedFileNames) {
    if (path_is_file(source / name)) add(name, false);
  }
  info.source_size_mb = static_cast<double>(total) / kMiB;
  // A path with a NUL character names nothing the system can measure.
  info.target_free_mb = trimmed.find('\0') == std::string::npos ? free_space(target) : 0;

  // `all_at_target` starts true. An empty list is refused before it is read.
  bool any_at_target = false, all_at_target = true;
  for (const auto& e : info.entries) {
    any_at_target = any_at_target || e.exists_at_target;
    all_at_target = all_at_target && e.exists_at_target;
  }
  // The move's own refusals first, in its order and words.
  if (auto refused = refuse_move_target(source, target, in_use); !refused) {
    info.reason = refused.error();
  } else if (info.entries.empty()) {
    info.reason = "当前数据目录为空，无需迁移";
  } else if (!all_at_target && holds_leftover_staging(target)) {
    info.reason = leftover_staging_message(target);
  } else if (unmeasured) {
    info.reason = *unmeasured;
  } else if (auto beyond = refuse_move_measure(target, copied, info.target_free_mb); !beyond) {
    info.reason = beyond.error();
  } else {
    info.can_migrate = true;
    // Items already at the target are skipped by the move, and the message says so.
    info.reason = any_at_target ? "目标路径已存在部分数据，已有数据将被跳过" : "可以迁移";
  }
  return info;
}

}  // namespace zv::data
