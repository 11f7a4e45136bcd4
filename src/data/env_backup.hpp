#pragma once

#include <optional>
#include <string>

#include "core/result.hpp"

namespace zv::data {

// Copies a workspace's `.env` to `dest_path`, else to the Downloads folder as
// "zelmorvin-env-backup-{unix seconds}.env". The copy is readable by the owner only.
Result<std::string> export_env_backup(const std::string& workspace_id,
                                      const std::optional<std::string>& dest_path);

}  // namespace zv::data
