#pragma once
// What an earlier installation left in the data root, and removal of its old environments.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "data/root_move/root_move.hpp"

namespace zv::runtime {

struct EnvironmentCheck {
  std::string zelmorvin_root;
  bool has_old_venv = false;
  bool has_old_runtime = false;
  bool has_old_workspaces = false;
  std::optional<std::string> old_version;
  std::string current_version;
  std::vector<std::string> running_processes;
  uint64_t disk_usage_mb = 0;
  std::vector<std::string> conflicts;
};
void to_json(Json& j, const EnvironmentCheck& c);

// Read-only; never fails.
EnvironmentCheck check_environment();

// Removes <root>/venv and/or <root>/runtime; a summary text. A move left part way is settled
// first; `settled`, when given, is told what that did.
Result<std::string> cleanup_old_environment(
    bool clean_venv, bool clean_runtime,
    const std::function<void(const data::MoveReport&)>& settled = {});

}  // namespace zv::runtime
