#include "data/root_move/preflight.hpp"

#include "core/size_text.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/contained_path.hpp"
#include "data/file_helpers.hpp"
#include "data/free_space.hpp"
#include "data/output_path.hpp"
#include "data/owned_places.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"

namespace zv::data {

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// The nearest of `target` and the folders above it that exists (links followed, as the move's
// making of the folders follows them); none when not even the top one is there.
std::optional<fs::path> nearest_existing(const fs::path& target) {
  for (fs::path p = target; !p.empty(); p = p.parent_path()) {
    if (path_exists(p)) return p;
    if (p == p.parent_path()) break;
  }
  return std::nullopt;
}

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

double free_space_mb(const fs::path& target) {
  // The move makes every missing folder on the way: they take the room of the nearest one there.
  const std::optional<fs::path> probe = nearest_existing(target);
  if (!probe) return 0;
  auto free = free_space_bytes(*probe);
  return free ? static_cast<double>(*free) / kMiB : 0;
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
  if (same_path(source, target) || same_place(source, target)) {
    info.reason = kSamePlace;
    return info;
  }
  if (auto refused = checked_data_root(trimmed); !refused) {
    info.reason = refused.error();
    return info;
  }

  uint64_t total = 0;
  auto add = [&](const std::string& name, uint64_t bytes, bool is_dir) {
    total += bytes;
    info.entries.push_back(
        {name, static_cast<double>(bytes) / kMiB, path_exists(target / name), is_dir});
  };
  for (const char* name : kMovedDirNames) {
    if (path_is_dir(source / name)) add(name, dir_size_bytes(source / name), true);
  }
  for (const char* name : kMovedFileNames) {
    if (!path_is_file(source / name)) continue;
    std::error_code ec;
    uintmax_t size = fs::file_size(source / name, ec);
    add(name, ec ? 0 : static_cast<uint64_t>(size), false);
  }
  info.source_size_mb = static_cast<double>(total) / kMiB;
  // A path with a NUL character names nothing the system can measure.
  info.target_free_mb = trimmed.find('\0') == std::string::npos ? free_space(target) : 0;

  // What a move needs free: its data with a tenth to spare, and room left over beside it.
  double need = 100 + 1.1 * info.source_size_mb;
  bool any_at_target = false, all_at_target = true;
  for (const auto& e : info.entries) {
    any_at_target = any_at_target || e.exists_at_target;
    all_at_target = all_at_target && e.exists_at_target;
  }
  // The move's own refusals first, in its order.
  if (auto refused = refuse_move_target(source, target, in_use); !refused) {
    info.reason = refused.error();
  } else if (info.entries.empty()) {
    info.reason = "当前数据目录为空，无需迁移";
  } else if (!all_at_target && holds_leftover_staging(target)) {
    info.reason = leftover_staging_message(target);
  } else if (info.target_free_mb > need) {
    info.can_migrate = true;
    info.reason = any_at_target ? "目标路径已存在部分数据，已有数据将被跳过" : "可以迁移";
  } else {
    auto shown = [](double mb) { return size_text(static_cast<uint64_t>(mb * kMiB)); };
    info.reason =
        "目标磁盘空间不足（需要 " + shown(need) + "，可用 " + shown(info.target_free_mb) + "）";
  }
  return info;
}

}  // namespace zv::data
