#pragma once
// The move's check: what a move of the data root to a given folder would copy, whether the target
// volume has room, and the move's own verdict on the target, without changing anything.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "data/root_move/move_measure.hpp"
#include "data/root_move/move_target.hpp"

namespace zv::data {

namespace fs = std::filesystem;

struct MigrateEntry {
  std::string name;
  double size_mb = 0;
  bool exists_at_target = false;
  bool is_dir = false;
};

struct MigratePreflightInfo {
  std::string source_path;
  double source_size_mb = 0;
  std::string target_path;
  double target_free_mb = 0;
  std::vector<MigrateEntry> entries;
  bool can_migrate = false;
  std::string reason;
};

void to_json(Json& j, const MigrateEntry& e);
void to_json(Json& j, const MigratePreflightInfo& info);

// Reads only. `free_space` is the volume probe (replaceable for tests). What the move would
// refuse at once (`in_use` as it asks it), or when it makes the new root, is the answer's reason,
// with the measures.
Result<MigratePreflightInfo> preflight_migrate_root(
    const std::string& target_path,
    const std::function<double(const fs::path&)>& free_space = free_space_mb,
    const RootInUseCheck& in_use = {});

}  // namespace zv::data
