#include "data/workspace_backup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>

#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/backend_request.hpp"
#include "data/contained_path.hpp"
#include "data/file_io.hpp"
#include "data/free_space.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"
#include "data/root_lease.hpp"
#include "data/tree_walk.hpp"
#include "data/zip_archive.hpp"

namespace zv::data {

namespace {

constexpr long kBackendTimeoutSecs = 300;

struct Extracted {
  bool written = false;
  bool too_large = false;
};

// Streams the current entry into a temporary file beside `target` and renames it into place,
// so a failed read never leaves a partial file over the workspace's own. A `.env` holds secrets
// and is restored readable by the owner only.
Extracted extract_entry(ZipReader& reader, const fs::path& target, uint64_t& total,
                        uint64_t max_bytes) {
  static std::atomic<unsigned> counter{0};
  fs::path tmp = target.parent_path() /
                 (".zv-restore-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  mode_t mode = target.filename() == ".env" ? 0600 : 0644;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return {};
  Extracted result;
  bool write_failed = false;
  Status read = reader.read([&](std::string_view chunk) {
    total += chunk.size();
    if (total > max_bytes) {
      result.too_large = true;
      return false;
    }
    write_failed = !write_all(fd, chunk);
    return !write_failed;
  });
  bool closed = ::close(fd) == 0;
  if (read && closed && !write_failed && !result.too_large &&
      ::rename(tmp.c_str(), target.c_str()) == 0) {
    result.written = true;
    return result;
  }
  ::unlink(tmp.c_str());
  return result;
}

Error too_large(uint64_t max_bytes) {
  return fail("zip too large: expands to more than the " + std::to_string(max_bytes >> 20) +
              " MiB that the workspace's disk can take");
}

struct OpenedZip {
  std::optional<ZipReader> reader;
  std::optional<Error> error;
};

OpenedZip open_zip(const fs::path& zip_path) {
  auto opened = ZipReader::open(zip_path);
  if (auto* err = std::get_if<ZipReader::OpenError>(&opened)) {
    return {std::nullopt, fail((err->not_a_zip ? "read zip: " : "open zip: ") + err->text)};
  }
  return {std::move(std::get<ZipReader>(opened)), std::nullopt};
}

// The sizes the archive declares, summed before anything is written.
Result<uint64_t> declared_total(ZipReader& reader) {
  uint64_t total = 0;
  for (;;) {
    auto next = reader.next();
    if (!next) return fail("zip entry: " + next.error());
    if (!*next) return total;
    if ((*next)->kind == ZipEntryKind::File) total += (*next)->declared_size;
  }
}

struct SelectedFile {
  WalkEntry entry;
  std::string name;  // the entry name in the archive
};

// The files an export stores, in walk order. Only folders that can hold one are entered.
Result<std::vector<SelectedFile>> selected_files(const fs::path& workspace,
                                                 const BackupOptions& options,
                                                 uint64_t max_entries) {
  WalkRules rules{
      .enter = [&](std::string_view rel) { return may_hold_backed_up(rel, options); },
      .files_through_links = true,
      .max_entries = max_entries,
  };
  ZV_TRY(entries, walk_tree(workspace, rules));
  std::vector<SelectedFile> selected;
  for (auto& e : entries) {
    if (e.kind != WalkEntry::Kind::File) continue;
    auto name = entry_name_below(e.path, workspace);
    if (!name || !is_backed_up(*name, options)) continue;
    selected.push_back({std::move(e), std::move(*name)});
  }
  return selected;
}

}  // namespace

uint64_t restore_cap(uint64_t free_bytes) {
  return free_bytes > kRestoreFreeSpaceMargin ? free_bytes - kRestoreFreeSpaceMargin : 0;
}

std::string chrono_like_timestamp() {
  std::time_t now = std::time(nullptr);
  if (now < 0) now = 0;
  std::tm t{};
  gmtime_r(&now, &t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

Result<Json> export_workspace_backup(const std::string& workspace_id, const std::string& output_dir,
                                     bool include_userdata, bool include_media, uint16_t api_port) {
  ZV_TRY(workspace, checked_workspace(workspace_id));
  Json body;
  body["include_media"] = include_media;
  body["include_userdata"] = include_userdata;
  body["output_dir"] = output_dir;
  if (auto answered = post_to_local_backend(api_port, "/api/workspace/export", body,
                                            kBackendTimeoutSecs, "parse response")) {
    return std::move(*answered);
  }
  return export_workspace_backup_native(workspace.id, workspace.dir, output_dir,
                                        {include_userdata, include_media});
}

Result<Json> import_workspace_backup(const std::string& workspace_id, const std::string& zip_path,
                                     uint16_t api_port) {
  // Held from before the workspace folder is resolved until the restore is written.
  ZV_TRY(lease, RootLease::for_writer());
  ZV_TRY(workspace, checked_workspace_dir(workspace_id));
  Json body;
  body["zip_path"] = zip_path;
  if (auto answered = post_to_local_backend(api_port, "/api/workspace/import", body,
                                            kBackendTimeoutSecs, "parse")) {
    return std::move(*answered);
  }
  return import_workspace_backup_native(workspace, zip_path);
}

Result<Json> export_workspace_backup_native(const std::string& workspace_id,
                                            const fs::path& workspace, const fs::path& output_dir,
                                            const BackupOptions& options,
                                            const ExportLimits& limits) {
  if (!path_exists(workspace)) return fail("Workspace directory not found");
  if (auto made = create_dirs(output_dir); !made) return fail("create output dir: " + made.error());

  ZV_TRY(selected, selected_files(workspace, options, limits.max_entries));
  uint64_t selected_bytes = 0;
  for (const auto& file : selected) selected_bytes += file.entry.size;
  std::optional<uint64_t> free_bytes = limits.free_bytes;
  if (!free_bytes) {
    auto measured = free_space_bytes(output_dir);
    if (!measured) return fail("check free space: " + measured.error());
    free_bytes = *measured;
  }
  if (selected_bytes > *free_bytes) {
    return fail("backup too large: the selected files hold " +
                std::to_string(selected_bytes >> 20) + " MiB, more than the " +
                std::to_string(*free_bytes >> 20) + " MiB free at the destination");
  }

  std::string filename =
      "zelmorvin-backup-" + workspace_id + "-" + chrono_like_timestamp() + ".zip";
  fs::path archive_path = output_dir / filename;
  auto created = ZipWriter::create(archive_path);
  if (!created) return fail("create zip: " + created.error());
  ZipWriter& zip = *created;

  uint64_t file_count = 0;
  for (const auto& file : selected) {
    // An archive written into the workspace itself (under this name before) is not its own
    // content.
    if (zip.is_file(file.entry.dev, file.entry.ino)) continue;
    // The content is read whole before the entry starts, so an unreadable file leaves no
    // empty or partial entry that a restore would write over the workspace's file. A file
    // that went away since the walk is simply no longer there to keep.
    auto content = read_file(file.entry.path);
    if (!content) {
      if (!entry_exists(file.entry.path)) continue;
      return fail("read " + file.name + " failed: " + content.error());
    }
    // A write error means the archive is incomplete: the export fails and the file goes.
    if (auto added = zip.add(file.name, *content); !added) {
      return fail("write zip: " + added.error());
    }
    ++file_count;
  }

  Json manifest;
  manifest["created_at"] = chrono_like_timestamp();
  manifest["file_count"] = file_count;
  manifest["format_version"] = 1;
  manifest["include_media"] = options.include_media;
  manifest["include_userdata"] = options.include_userdata;
  manifest["workspace_id"] = workspace_id;
  if (auto added = zip.add("manifest.json", to_pretty(manifest)); !added) {
    return fail("write zip: " + added.error());
  }
  if (auto finished = zip.finish(); !finished) return fail("finalize zip: " + finished.error());

  std::error_code ec;
  uintmax_t size = fs::file_size(archive_path, ec);
  Json result;
  result["filename"] = filename;
  result["path"] = path_text(archive_path);
  result["size_bytes"] = ec ? 0 : static_cast<uint64_t>(size);
  result["status"] = "ok";
  return result;
}

Result<Json> import_workspace_backup_native(const fs::path& workspace, const fs::path& zip_path,
                                            std::optional<uint64_t> free_bytes) {
  if (!path_exists(zip_path)) return fail("Backup file not found");
  if (auto made = create_dirs(workspace); !made) {
    return fail("create workspace dir: " + made.error());
  }
  std::error_code ec;
  fs::path root = fs::canonical(workspace, ec);
  if (ec) return fail("create workspace dir: " + os_error_text(ec.value()));
  if (!free_bytes) {
    auto measured = free_space_bytes(root);
    if (!measured) return fail("check free space: " + measured.error());
    free_bytes = *measured;
  }
  const uint64_t max_bytes = restore_cap(*free_bytes);

  {
    OpenedZip scan = open_zip(zip_path);
    if (scan.error) return std::move(*scan.error);
    ZV_TRY(declared, declared_total(*scan.reader));
    if (declared > max_bytes) return too_large(max_bytes);
  }

  OpenedZip opened = open_zip(zip_path);
  if (opened.error) return std::move(*opened.error);
  ZipReader& reader = *opened.reader;
  uint64_t restored = 0;
  uint64_t total = 0;
  for (;;) {
    auto next = reader.next();
    if (!next) return fail("zip entry: " + next.error());
    if (!*next) break;
    const ZipEntry& entry = **next;
    if (entry.name == "manifest.json" || entry.name.empty()) continue;
    if (entry.kind == ZipEntryKind::Symlink || entry.kind == ZipEntryKind::Other) continue;
    // Absolute names, ".." and links that lead out are skipped; an entry over a link inside
    // the workspace replaces the link itself.
    if (!path_inside(root, entry.name)) continue;
    fs::path target = root / entry.name;
    if (entry.kind == ZipEntryKind::Directory) {
      fs::create_directories(target, ec);
      continue;
    }
    fs::create_directories(target.parent_path(), ec);
    Extracted done = extract_entry(reader, target, total, max_bytes);
    if (done.too_large) return too_large(max_bytes);
    if (done.written) ++restored;
  }
  Json result;
  result["restored_count"] = restored;
  result["status"] = "ok";
  return result;
}

}  // namespace zv::data
