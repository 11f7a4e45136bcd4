#include "data/diagnostic_bundle.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/home.hpp"
#include "core/utf8.hpp"
#include "data/bundle_archive.hpp"
#include "data/destination.hpp"
#include "data/file_io.hpp"
#include "data/file_pieces.hpp"
#include "data/masking/masking.hpp"
#include "data/open_below.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"
#include "data/tree_walk.hpp"
#include "data/unix_time.hpp"

namespace zv::data {

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

struct CappedFolder {
  const char* source;  // below the workspace
  const char* entry_folder;
  uint64_t cap_bytes;
};

constexpr CappedFolder kCappedFolders[] = {
    {"data/llm_debug", "llm_debug", 10 * kMiB},
    {"data/delegation_logs", "delegation_logs", 2 * kMiB},
    {"data/react_traces", "react_traces", 5 * kMiB},
    {"data/traces", "traces", 2 * kMiB},
    {"data/orgs", "orgs", 2 * kMiB},
    {"data/tool_overflow", "tool_overflow", 2 * kMiB},
    {"data/failure_analysis", "failure_analysis", 1 * kMiB},
    {"data/retrospects", "retrospects", 1 * kMiB},
};

constexpr std::pair<const char*, const char*> kStateFiles[] = {
    {"data/runtime_state.json", "state/runtime_state.json"},
    {"data/sub_agent_states.json", "state/sub_agent_states.json"},
    {"data/backend.heartbeat", "state/backend.heartbeat"},
    {"data/sessions/sessions.json", "state/sessions.json"},
    {"data/sessions/channel_registry.json", "state/channel_registry.json"},
    {"data/scheduler/tasks.json", "state/scheduler_tasks.json"},
    {"data/scheduler/executions.json", "state/scheduler_executions.json"},
};

// An empty entry, for a source that exists but cannot be read.
Status add_empty(BundleArchive& zip, const std::string& name) {
  if (auto started = zip.add_empty(name); !started) {
    return fail("zip start error: " + started.error());
  }
  return {};
}

enum class Part { Whole, LogTail };

// One entry from an open file, streamed: at most `limit` bytes (the size its folder's cap
// counted), of a log only its tail. A file that cannot be read is stored empty; the bundle
// being written (a destination inside the walked folders) is never stored inside itself.
Status add_open_file(BundleArchive& zip, int fd, const std::string& name, uint64_t limit,
                     Part part) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return add_empty(zip, name);
  if (zip.is_file(st.st_dev, st.st_ino)) return {};
  uint64_t size = std::min(static_cast<uint64_t>(st.st_size), limit);
  LogTail tail;
  if (part == Part::LogTail) {
    auto found =
        find_log_tail(fd, size, kMaxPendingLineBytes, kLogTailBytes, UINT64_MAX, zip.known());
    if (!found ||
        (found->start > 0 && ::lseek(fd, static_cast<off_t>(found->start), SEEK_SET) < 0)) {
      return add_empty(zip, name);
    }
    tail = *found;
    size -= tail.start;
  }
  FilePieces pieces(fd, size);
  auto failed = zip.add(name, pieces, tail.state);
  if (!failed) return {};
  if (failed->reading) return failed->started ? Status() : add_empty(zip, name);
  return fail((failed->started ? "zip write error: " : "zip start error: ") + failed->text);
}

// A file the walk found: opened below the folder it was found in, never through a link.
Status add_walked_file(BundleArchive& zip, const WalkEntry& file, const Result<UniqueFd>& opened,
                       const std::string& name, Part part = Part::Whole) {
  if (zip.is_file(file.dev, file.ino)) return {};
  if (!opened) return add_empty(zip, name);
  return add_open_file(zip, opened->get(), name, file.size, part);
}

// A file by its name below an open folder. Only a regular file there counts: a link in its
// place (or in place of a folder on the way) adds nothing, wherever it points.
Status add_file_to_zip(BundleArchive& zip, int base_fd, std::string_view relative,
                       const std::string& name, Part part = Part::Whole) {
  auto [folder, last] = split_last_name(relative);
  auto dir = open_dir_below(base_fd, folder);
  if (!dir) return {};
  std::string file(last);
  struct stat st;
  if (::fstatat(dir->get(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    return {};
  }
  auto fd = open_regular_file_at(dir->get(), file, O_RDONLY, Links::Refuse);
  if (!fd) return add_empty(zip, name);
  return add_open_file(zip, fd->get(), name, UINT64_MAX, part);
}

// The tail of every regular file below the workspace's log folder, in walk order, each
// streamed as it is met. A link in the folder's own place (or on its way) may lead anywhere:
// it adds nothing.
Status add_logs_to_zip(BundleArchive& zip, int ws_fd, const fs::path& ws) {
  auto dir = open_dir_below(ws_fd, kLogsDirName);
  if (!dir) return {};
  return visit_tree(dir->get(), ws / kLogsDirName, {},
                    [&](const WalkEntry& e, const WalkPlace& place) -> Status {
                      if (e.kind != WalkEntry::Kind::File) return {};
                      return add_walked_file(zip, e, open_walked_file(e, place),
                                             "logs/" + entry_name(e.relative), Part::LogTail);
                    });
}

// The newest files first, as many as fit under the cap; a smaller older file may still fit
// after a larger one was left out.
Status add_dir_to_zip_capped(BundleArchive& zip, int ws_fd, const fs::path& ws,
                             const CappedFolder& capped) {
  auto dir = open_dir_below(ws_fd, capped.source);
  if (!dir) return {};
  std::vector<WalkEntry> files;
  ZV_CHECK(visit_tree(dir->get(), ws / capped.source, {},
                      [&](const WalkEntry& e, const WalkPlace&) -> Status {
                        if (e.kind != WalkEntry::Kind::File) return {};
                        files.push_back(e);
                        files.back().path.clear();  // only the relative path is used
                        return {};
                      }));
  std::stable_sort(files.begin(), files.end(),
                   [](const WalkEntry& a, const WalkEntry& b) { return a.mtime_ns > b.mtime_ns; });
  uint64_t total = 0;
  for (const auto& file : files) {
    if (total + file.size > capped.cap_bytes) continue;
    ZV_CHECK(add_walked_file(zip, file, open_walked_file(file, dir->get()),
                             std::string(capped.entry_folder) + "/" + entry_name(file.relative)));
    total += file.size;
  }
  return {};
}

// The application's onboarding logs, in the folder listing's order.
Status add_onboarding_logs(BundleArchive& zip, int logs_fd) {
  // The listing owns (and closes) a descriptor of its own.
  auto listing_fd = open_dir_below(logs_fd, {});
  DIR* listing = listing_fd ? ::fdopendir(listing_fd->get()) : nullptr;
  if (!listing) return {};
  listing_fd->release();
  Status added;
  while (const dirent* d = ::readdir(listing)) {
    std::string name = utf8_lossy(d->d_name);
    if (name.starts_with("onboarding-") && name.ends_with(".log")) {
      added = add_file_to_zip(zip, logs_fd, d->d_name, "global_logs/" + name, Part::LogTail);
      if (!added) break;
    }
  }
  ::closedir(listing);
  return added;
}

// The data root itself may be reached through a link (a root on another disk); its logs folder
// may not.
Result<UniqueFd> open_app_logs() {
  ZV_TRY(root, open_dir(zelmorvin_root_dir(), Links::Follow));
  return open_dir_below(root.get(), kLogsDirName);
}

Status write_bundle(BundleArchive& zip, const fs::path& ws,
                    const std::optional<std::string>& system_info_json) {
  // Every source is opened below the workspace folder or the application's log folder, held
  // open: nothing is read through a link planted in the place of a file or folder.
  if (auto ws_fd = open_dir(ws, Links::Refuse)) {
    ZV_CHECK(add_logs_to_zip(zip, ws_fd->get(), ws));
    for (const auto& folder : kCappedFolders) {
      ZV_CHECK(add_dir_to_zip_capped(zip, ws_fd->get(), ws, folder));
    }
    for (const auto& [source, name] : kStateFiles) {
      ZV_CHECK(add_file_to_zip(zip, ws_fd->get(), source, name));
    }
  }

  if (auto logs_fd = open_app_logs()) {
    for (const char* log : {kFrontendLogName, kCrashLogName}) {
      ZV_CHECK(add_file_to_zip(zip, logs_fd->get(), log, std::string("global_logs/") + log,
                               Part::LogTail));
    }
    ZV_CHECK(add_onboarding_logs(zip, logs_fd->get()));
  }

  if (system_info_json) {
    if (auto failed = zip.add_text("system-info.json", *system_info_json)) {
      return fail((failed->started ? "zip write error: " : "zip error: ") + failed->text);
    }
  }
  return {};
}

}  // namespace

Result<std::string> export_diagnostic_bundle(const std::string& workspace_id,
                                             const std::optional<std::string>& system_info_json,
                                             const std::optional<std::string>& dest_path) {
  ZV_TRY(ws, checked_workspace_dir(workspace_id));
  ZV_TRY(dest, export_destination(
                   dest_path, "zelmorvin-diagnostic-" + std::to_string(unix_seconds()) + ".zip"));
  auto file = dest.temp_file_for(dest.name(), 0600);
  if (!file) return fail("Failed to create zip file: " + file.error());
  // Every entry hides what the workspace stores wherever it stands, the state files' copies of
  // it too; and the application's logs, which every workspace writes into (the page's log, the
  // onboarding logs), hide what any workspace stores: one matcher of every workspace's values
  // serves all the entries.
  auto created = BundleArchive::create(std::move(*file), dest.name(), all_workspace_secrets());
  if (!created) return fail("Failed to create zip file: " + created.error());
  ZV_CHECK(write_bundle(*created, ws, system_info_json));
  if (auto finished = created->finish(); !finished) {
    return fail("zip finish error: " + finished.error());
  }
  return path_text(dest.shown());
}

}  // namespace zv::data
