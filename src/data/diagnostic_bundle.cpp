#include "data/diagnostic_bundle.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "core/home.hpp"
#include "core/utf8.hpp"
#include "data/file_io.hpp"
#include "data/paths.hpp"
#include "data/tree_walk.hpp"
#include "data/unix_time.hpp"
#include "data/zip_archive.hpp"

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

// One entry: an unreadable file is stored empty. The bundle being written (a destination
// inside the walked folders) is never stored inside itself.
Status add_entry(ZipWriter& zip, const fs::path& file, const std::string& name) {
  struct stat st;
  if (::stat(file.c_str(), &st) == 0 && zip.is_file(st.st_dev, st.st_ino)) return {};
  auto read = read_file(file);
  std::string content = read ? std::move(*read) : std::string();
  if (auto started = zip.start_entry(name, content.size()); !started) {
    return fail("zip start error: " + started.error());
  }
  if (auto written = zip.write(content); !written) {
    return fail("zip write error: " + written.error());
  }
  return {};
}

// The regular files below a folder of the workspace. A link in the folder's own place may lead
// anywhere (the home folder, "/"): it adds nothing, like the links inside it.
Result<std::vector<fs::path>> files_below(const fs::path& dir) {
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::vector<fs::path>();
  return collect_regular_files(dir);
}

Status add_file_to_zip(ZipWriter& zip, const fs::path& file, const std::string& name) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return add_entry(zip, file, name);
}

// The newest files first, as many as fit under the cap; a smaller older file may still fit
// after a larger one was left out.
Status add_dir_to_zip_capped(ZipWriter& zip, const fs::path& dir, const std::string& folder,
                             uint64_t cap) {
  struct Candidate {
    fs::path path;
    std::optional<int64_t> mtime_ns;
  };
  std::vector<Candidate> files;
  ZV_TRY(found, files_below(dir));
  for (auto& path : found) {
    struct stat st;
    std::optional<int64_t> mtime;
    if (::stat(path.c_str(), &st) == 0) {
      mtime = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    }
    files.push_back({std::move(path), mtime});
  }
  std::stable_sort(files.begin(), files.end(), [](const Candidate& a, const Candidate& b) {
    if (a.mtime_ns && b.mtime_ns) return *a.mtime_ns > *b.mtime_ns;
    return a.mtime_ns.has_value() && !b.mtime_ns.has_value();
  });
  uint64_t total = 0;
  for (const auto& file : files) {
    struct stat st;
    uint64_t size = ::stat(file.path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    if (total + size > cap) continue;
    auto name = entry_name_below(file.path, dir);
    if (!name) continue;
    ZV_CHECK(add_entry(zip, file.path, folder + "/" + *name));
    total += size;
  }
  return {};
}

Result<fs::path> destination(const std::optional<std::string>& dest_path) {
  if (dest_path) {
    fs::path dest(*dest_path);
    if (dest.has_parent_path()) {
      if (auto made = create_dirs(dest.parent_path()); !made) {
        return fail("Cannot create directory: " + made.error());
      }
    }
    return dest;
  }
  auto downloads = downloads_dir();
  if (!downloads) return fail("Cannot determine Downloads directory");
  if (auto made = create_dirs(*downloads); !made) {
    return fail("Cannot create Downloads dir: " + made.error());
  }
  return *downloads / ("zelmorvin-diagnostic-" + std::to_string(unix_seconds()) + ".zip");
}

Status write_bundle(ZipWriter& zip, const fs::path& ws,
                    const std::optional<std::string>& system_info_json) {
  fs::path ws_logs = ws / "logs";
  ZV_TRY(logs, files_below(ws_logs));
  for (const fs::path& file : logs) {
    auto name = entry_name_below(file, ws_logs);
    if (!name) continue;
    ZV_CHECK(add_entry(zip, file, "logs/" + *name));
  }
  for (const auto& folder : kCappedFolders) {
    ZV_CHECK(add_dir_to_zip_capped(zip, ws / folder.source, folder.entry_folder, folder.cap_bytes));
  }
  for (const auto& [source, name] : kStateFiles) ZV_CHECK(add_file_to_zip(zip, ws / source, name));

  fs::path app_logs = setup_logs_dir();
  ZV_CHECK(add_file_to_zip(zip, app_logs / "frontend.log", "global_logs/frontend.log"));
  ZV_CHECK(add_file_to_zip(zip, app_logs / "crash.log", "global_logs/crash.log"));
  std::error_code ec;
  fs::directory_iterator it(app_logs, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = path_text(it->path().filename());
    if (name.starts_with("onboarding-") && name.ends_with(".log")) {
      ZV_CHECK(add_file_to_zip(zip, it->path(), "global_logs/" + name));
    }
  }

  if (system_info_json) {
    if (auto started = zip.start_entry("system-info.json", system_info_json->size()); !started) {
      return fail("zip error: " + started.error());
    }
    if (auto written = zip.write(*system_info_json); !written) {
      return fail("zip write error: " + written.error());
    }
  }
  return {};
}

}  // namespace

Result<std::string> export_diagnostic_bundle(const std::string& workspace_id,
                                             const std::optional<std::string>& system_info_json,
                                             const std::optional<std::string>& dest_path) {
  ZV_TRY(ws, checked_workspace_dir(workspace_id));
  ZV_TRY(dest, destination(dest_path));
  auto created = ZipWriter::create(dest);
  if (!created) return fail("Failed to create zip file: " + created.error());
  ZV_CHECK(write_bundle(*created, ws, system_info_json));
  if (auto finished = created->finish(); !finished) {
    return fail("zip finish error: " + finished.error());
  }
  return path_text(dest);
}

}  // namespace zv::data
