#pragma once
// Workspace backups as ZIP archives: the running backend does the work when it answers, the
// application itself otherwise.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "data/backup_selection.hpp"
#include "data/destination.hpp"
#include "data/tree_walk.hpp"

namespace zv::data {

namespace fs = std::filesystem;

// A restore refuses an archive that would expand past the free space of the workspace's file
// system less this margin, which is left for everything else that writes there.
inline constexpr uint64_t kRestoreFreeSpaceMargin = uint64_t{64} << 20;

// The most bytes a restore may write where `free_bytes` are free.
uint64_t restore_cap(uint64_t free_bytes);

// The current UTC time as "YYYYMMDD_HHMMSS".
std::string chrono_like_timestamp();

Result<Json> export_workspace_backup(const std::string& workspace_id, const std::string& output_dir,
                                     bool include_userdata, bool include_media, uint16_t api_port);
// Refuses while a backend works in the folder `dir` of workspace `id`: a restore would replace
// files under it and lose what it writes next. Backends are processes, which this library does
// not know: the caller says.
using WorkspaceInUseCheck = std::function<Status(const std::string& id, const fs::path& dir)>;

// The backend on `api_port` restores when it answers; otherwise the application does, unless
// `in_use` refuses.
Result<Json> import_workspace_backup(const std::string& workspace_id, const std::string& zip_path,
                                     uint16_t api_port, const WorkspaceInUseCheck& in_use);

// What an export may take: the walk's entry budget, and the free space at the destination
// (measured there unless given), which the selected files may not exceed.
struct ExportLimits {
  uint64_t max_entries = kWalkEntryBudget;
  std::optional<uint64_t> free_bytes;
};

// Writes "zelmorvin-backup-<id>-<timestamp>.zip" into the folder `output_dir` (made where it is
// missing, and written through what was opened and judged): the selected files of the
// workspace and a manifest, each file streamed into the archive. A selected file that cannot be
// read fails the export with its name (the user can mend it); links to folders are not followed
// and links to files only inside the workspace. A tree past the entry budget or the free space
// is refused before anything is written. A failed export leaves no archive behind.
Result<Json> export_workspace_backup_native(const std::string& workspace_id,
                                            const fs::path& workspace, Destination output_dir,
                                            const BackupOptions& options,
                                            const ExportLimits& limits = {});

// Extracts an archive into the workspace; `restored_count` counts the files written, each once
// however many entries name it (the last whole one's content stays). Entries that are absolute,
// have a ".." component, are links, or would land outside the workspace through a link already
// there are skipped, and so are a file where a folder is and the reverse; then the answer's
// `status` is "partial", and `skipped` lists the first of them ({name, reason}) and
// `skipped_count` counts them all. Every folder and file is made and opened below the workspace
// without following a link. The free space is measured on the workspace's file system unless
// `free_bytes` gives it. An archive whose restore would make more than `max_entries` files and
// folders (by the names of its central directory and by those its entries carry) is refused
// before anything is written, so a restore never makes a workspace that a backup or a move then
// refuses.
Result<Json> import_workspace_backup_native(const fs::path& workspace, const fs::path& zip_path,
                                            std::optional<uint64_t> free_bytes = std::nullopt,
                                            uint64_t max_entries = kWalkEntryBudget);

}  // namespace zv::data
