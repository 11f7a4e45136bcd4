#pragma once
// One ZIP archive with what is needed to diagnose a workspace's backend: its logs, the newest
// part of its trace folders, its state files and the application's own logs. The bundle is
// meant to be handed to others: every entry passes the secret masker (see bundle_archive.hpp).

#include <optional>
#include <string>

#include "core/result.hpp"

namespace zv::data {

// Writes the archive to `dest_path`, else to "zelmorvin-diagnostic-<unix seconds>.zip" in the
// Downloads folder, and answers its path. A failed export leaves no archive behind.
Result<std::string> export_diagnostic_bundle(const std::string& workspace_id,
                                             const std::optional<std::string>& system_info_json,
                                             const std::optional<std::string>& dest_path);

}  // namespace zv::data
