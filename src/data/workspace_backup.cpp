#include "data/workspace_backup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "core/size_text.hpp"
#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/backend_request.hpp"
#include "data/contained_path.hpp"
#include "data/destination.hpp"
#include "data/file_io.hpp"
#include "data/file_pieces.hpp"
#include "data/free_space.hpp"
#include "data/open_below.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"
#include "data/root_lease.hpp"
#include "data/temp_file.hpp"
#include "data/tree_walk.hpp"
#include "data/zip_archive.hpp"
#include "data/zip_central_directory.hpp"

namespace zv::data {

namespace {

constexpr long kBackendTimeoutSecs = 300;

struct Extracted {
  bool written = false;
  bool too_large = false;
  std::string failure;  // why nothing was written
};

// Streams the current entry into a temporary file in the open folder `dir_fd` and renames it to
// `name` there only once it is whole (the size and CRC-32 its archive declares), so a damaged
// entry or a failed write never leaves an empty or partial file over the workspace's own. A `.env`
// holds secrets and is restored readable by the owner only.
Extracted extract_entry(ZipReader& reader, int dir_fd, const std::string& name, uint64_t& total,
                        uint64_t max_bytes) {
  auto tmp = TempFile::create(dir_fd, name == ".env" ? 0600 : 0644);
  if (!tmp) return {.failure = "write failed: " + tmp.error()};
  Extracted result;
  Status written;
  Status read = reader.read([&](std::string_view chunk) {
    total += chunk.size();
    if (total > max_bytes) {
      result.too_large = true;
      return false;
    }
    written = write_all(tmp->fd(), chunk);
    return written.ok();
  });
  if (!read) {
    result.failure = "read failed: " + read.error();
  } else if (!written) {
    result.failure = "write failed: " + written.error();
  } else if (!result.too_large) {
    auto renamed = tmp->rename_to(name);
    if (renamed) {
      result.written = true;
    } else {
      result.failure = renamed.error() == os_error_text(EISDIR)
                           ? "a folder is in its place"
                           : "write failed: " + renamed.error();
    }
  }
  return result;
}

// Where a restored entry goes: the folder that holds it and its name there.
struct Place {
  UniqueFd folder;
  std::string name;
};

// The folders on the way are taken along the real names that links inside the workspace `root`
// lead to, and made and opened below the open workspace folder without following a link, so a
// folder swapped for a link meanwhile is refused, never written through. A file entry over a
// link inside the workspace replaces the link itself; a folder entry over a link to a folder
// inside takes that folder. The error is the reason the entry is passed over.
Result<Place> entry_place(const fs::path& root, int ws_fd, std::string name, bool is_dir) {
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  auto [folder, last] = split_last_name(name);
  ZV_TRY(resolved, resolve_below(root, is_dir ? std::string_view(name) : folder));
  std::string target_name(is_dir ? split_last_name(resolved).name : last);
  std::string_view target_folder = is_dir ? split_last_name(resolved).folder : resolved;
  auto made = make_dirs_below(ws_fd, target_folder);
  if (!made) return fail("create folder failed: " + made.error());
  return Place{std::move(*made), std::move(target_name)};
}

// The entries a restore passed over, each with its reason: the first ones listed, all counted.
class SkippedEntries {
 public:
  void add(std::string_view name, std::string reason) {
    if (++count_ <= kListed) listed_.push_back({{"name", utf8_lossy(name)}, {"reason", reason}});
  }
  // Nothing when none was skipped, so a whole restore answers as before.
  void put_into(Json& result) const {
    if (count_ == 0) return;
    result["skipped"] = listed_;
    result["skipped_count"] = count_;
  }
  bool empty() const { return count_ == 0; }

 private:
  static constexpr uint64_t kListed = 100;
  Json listed_ = Json::array();
  uint64_t count_ = 0;
};

// Why the entry's name cannot be restored; none when it can.
const char* name_fault(const ZipEntry& entry) {
  switch (entry.name_fault) {
    case ZipNameFault::NotUtf8:
      return "the name is marked as UTF-8 but is not";
    case ZipNameFault::HoldsNul:
      return "the name holds a NUL character";
    case ZipNameFault::Unchecked:
      return "its local header is not where the archive's directory places it";
    case ZipNameFault::None:
      break;
  }
  return entry.name.empty() ? "the entry has no name" : nullptr;
}

// What is at `name` in the open folder `dir_fd`, not following a link.
std::optional<mode_t> kind_at(int dir_fd, const std::string& name) {
  struct stat st;
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return st.st_mode & S_IFMT;
}

Error too_large(uint64_t max_bytes) {
  return fail("zip too large: expands to more than the " + size_text(max_bytes) +
              " that the workspace's disk can take");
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

// FNV-1a, over the names of a path: one number per path, so that counting what a restore makes
// holds eight bytes per path however long its name.
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
uint64_t fnv(uint64_t hash, std::string_view bytes) {
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// What a restore makes, as a walk of the workspace counts it: the workspace folder, each entry
// and each folder the entries' names imply, each once. Counting stops once past the cap, so a
// refusal costs little.
class MadePaths {
 public:
  explicit MadePaths(uint64_t max_entries) : max_entries_(max_entries) {}

  // Counts the paths of the entry `name`; false once the cap is passed.
  bool add(std::string_view name) {
    uint64_t hash = kFnvOffset;
    bool first = true;
    while (!name.empty()) {
      size_t slash = name.find('/');
      std::string_view part = name.substr(0, slash);
      name.remove_prefix(slash == std::string_view::npos ? name.size() : slash + 1);
      if (part.empty() || part == ".") continue;
      hash = fnv(first ? hash : fnv(hash, "/"), part);
      first = false;
      paths_.push_back(hash);
    }
    if (paths_.size() > 2 * max_entries_) over_ = distinct() >= max_entries_;
    return !over_;
  }

  Status check() {
    if (over_ || distinct() >= max_entries_) {
      return fail("zip holds too many entries: a restore would make more than " +
                  std::to_string(max_entries_) + " files and folders");
    }
    return {};
  }

 private:
  size_t distinct() {
    std::sort(paths_.begin(), paths_.end());
    paths_.erase(std::unique(paths_.begin(), paths_.end()), paths_.end());
    return paths_.size();
  }

  uint64_t max_entries_;
  std::vector<uint64_t> paths_;
  bool over_ = false;
};

// Refuses an archive whose restore would make more than `max_entries` entries, by the names its
// central directory holds: read before anything is extracted, without reading any entry.
Status check_entry_count(const fs::path& zip_path, uint64_t max_entries) {
  auto fd = open_regular_file(zip_path, O_RDONLY, Links::Follow);
  if (!fd) return fail("open zip: " + fd.error());
  MadePaths made(max_entries);
  auto read = visit_central_entries(
      fd->get(), [&made](const CentralEntry& entry) { return made.add(entry.name); });
  if (!read) return fail("read zip: " + read.error());
  return made.check();
}

// The sizes the archive declares, summed before anything is written; and the entry count again
// by the names the restore goes by (a local header may spell a name otherwise).
Result<uint64_t> declared_total(ZipReader& reader, uint64_t max_entries) {
  uint64_t total = 0;
  MadePaths made(max_entries);
  for (;;) {
    auto next = reader.next();
    if (!next) return fail("zip entry: " + next.error());
    if (!*next) break;
    if ((*next)->kind == ZipEntryKind::File) total += (*next)->declared_size;
    if (!made.add((*next)->name)) break;
  }
  ZV_CHECK(made.check());
  return total;
}

// The walk of an export: only folders that can hold a kept file are entered.
WalkRules export_walk(const BackupOptions& options, uint64_t max_entries) {
  return {
      .enter = [options](std::string_view rel) { return may_hold_backed_up(rel, options); },
      .files_through_links = true,
      .max_entries = max_entries,
  };
}

// Whether the walk's entry is a file the export keeps, and under which name.
std::optional<std::string> kept_name(const WalkEntry& e, const BackupOptions& options) {
  if (e.kind != WalkEntry::Kind::File) return std::nullopt;
  std::string name = entry_name(e.relative);
  if (!is_backed_up(name, options)) return std::nullopt;
  return name;
}

// A file that went away (or was replaced) since the walk is no longer there to keep; one that
// is still there but cannot be read fails the export.
bool still_listed(const WalkEntry& e, const WalkPlace& place) {
  if (!e.link_target.empty()) return false;
  std::string name(split_last_name(e.relative).name);
  struct stat st;
  return ::fstatat(place.dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode) && st.st_dev == e.dev && st.st_ino == e.ino;
}

// Streams one kept file into the archive; answers whether it was stored.
Result<bool> store_file(ZipWriter& zip, const WalkEntry& e, const WalkPlace& place,
                        const std::string& name) {
  // An archive written into the workspace itself (under this name before) is not its own
  // content.
  if (zip.is_file(e.dev, e.ino)) return false;
  auto fd = open_walked_file(e, place);
  if (!fd) {
    if (!still_listed(e, place)) return false;
    return fail("read " + name + " failed: " + fd.error());
  }
  struct stat st;
  if (::fstat(fd->get(), &st) != 0)
    return fail("read " + name + " failed: " + os_error_text(errno));
  // The entry begins only once the file gave its first piece, so an unreadable file leaves no
  // empty entry that a restore would write over the workspace's file; a read or write error
  // later fails the export, and the archive goes with it.
  FilePieces pieces(fd->get(), static_cast<uint64_t>(st.st_size));
  if (auto failed = zip.add_pieces(name, static_cast<uint64_t>(st.st_size), pieces)) {
    if (failed->reading) return fail("read " + name + " failed: " + failed->text);
    return fail("write zip: " + failed->text);
  }
  return true;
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
  ZV_TRY(output, Destination::folder(output_dir, "outputDir"));
  Json body;
  body["include_media"] = include_media;
  body["include_userdata"] = include_userdata;
  body["output_dir"] = output_dir;
  if (auto answered = post_to_local_backend(api_port, "/api/workspace/export", body,
                                            kBackendTimeoutSecs, "parse response")) {
    return std::move(*answered);
  }
  return export_workspace_backup_native(workspace.id, workspace.dir, std::move(output),
                                        {include_userdata, include_media});
}

Result<Json> import_workspace_backup(const std::string& workspace_id, const std::string& zip_path,
                                     uint16_t api_port, const WorkspaceInUseCheck& in_use) {
  // Held from before the workspace folder is resolved until the restore is written.
  ZV_TRY(lease, RootLease::for_writer());
  ZV_TRY(workspace, checked_workspace_dir(workspace_id));
  Json body;
  body["zip_path"] = zip_path;
  if (auto answered = post_to_local_backend(api_port, "/api/workspace/import", body,
                                            kBackendTimeoutSecs, "parse")) {
    return std::move(*answered);
  }
  // A backend that runs without answering (busy, hung, on another port) still writes into the
  // workspace: files replaced under it would lose what it writes next.
  ZV_CHECK(in_use(workspace_id, workspace));
  return import_workspace_backup_native(workspace, zip_path);
}

Result<Json> export_workspace_backup_native(const std::string& workspace_id,
                                            const fs::path& workspace, Destination output_dir,
                                            const BackupOptions& options,
                                            const ExportLimits& limits) {
  auto ws_fd = open_dir(workspace, Links::Refuse);
  if (!ws_fd) return fail("Workspace directory not found");
  const WalkRules rules = export_walk(options, limits.max_entries);

  // A first walk only counts and measures, so a tree past the budget or the free space is
  // refused before anything is written and without holding a list of its files.
  uint64_t selected_bytes = 0;
  ZV_CHECK(visit_tree(ws_fd->get(), workspace, rules,
                      [&](const WalkEntry& e, const WalkPlace&) -> Status {
                        if (kept_name(e, options)) selected_bytes += e.size;
                        return {};
                      }));
  if (auto made = output_dir.make_folder(); !made) {
    return fail("create output dir: " + made.error());
  }
  std::optional<uint64_t> free_bytes = limits.free_bytes;
  if (!free_bytes) {
    auto measured = free_space_bytes(output_dir.folder_fd());
    if (!measured) return fail("check free space: " + measured.error());
    free_bytes = *measured;
  }
  if (selected_bytes > *free_bytes) {
    return fail("backup too large: the selected files hold " + size_text(selected_bytes) +
                ", more than the " + size_text(*free_bytes) + " free at the destination");
  }

  std::string filename =
      "zelmorvin-backup-" + workspace_id + "-" + chrono_like_timestamp() + ".zip";
  auto file = output_dir.temp_file_for(filename, 0600);
  if (!file) return fail("create zip: " + file.error());
  auto created = ZipWriter::create(std::move(*file), filename);
  if (!created) return fail("create zip: " + created.error());
  ZipWriter& zip = *created;

  // The second walk stores each kept file as it meets it, opened below the folder it lists.
  uint64_t file_count = 0;
  ZV_CHECK(visit_tree(ws_fd->get(), workspace, rules,
                      [&](const WalkEntry& e, const WalkPlace& place) -> Status {
                        auto name = kept_name(e, options);
                        if (!name) return {};
                        ZV_TRY(stored, store_file(zip, e, place, *name));
                        if (stored) ++file_count;
                        return {};
                      }));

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

  struct stat st;
  bool measured =
      ::fstatat(output_dir.folder_fd(), filename.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  Json result;
  result["filename"] = filename;
  result["path"] = path_text(output_dir.shown() / filename);
  result["size_bytes"] = measured ? static_cast<uint64_t>(st.st_size) : 0;
  result["status"] = "ok";
  return result;
}

Result<Json> import_workspace_backup_native(const fs::path& workspace, const fs::path& zip_path,
                                            std::optional<uint64_t> free_bytes,
                                            uint64_t max_entries) {
  if (!path_exists(zip_path)) return fail("Backup file not found");
  if (auto made = create_dirs(workspace); !made) {
    return fail("create workspace dir: " + made.error());
  }
  auto ws_fd = open_dir(workspace, Links::Refuse);
  if (!ws_fd) return fail("create workspace dir: " + ws_fd.error());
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
    ZV_CHECK(check_entry_count(zip_path, max_entries));
    ZV_TRY(declared, declared_total(*scan.reader, max_entries));
    if (declared > max_bytes) return too_large(max_bytes);
  }

  OpenedZip opened = open_zip(zip_path);
  if (opened.error) return std::move(*opened.error);
  ZipReader& reader = *opened.reader;
  // The files written, each once: its folder and its name there.
  std::set<std::tuple<dev_t, ino_t, std::string>> restored;
  uint64_t total = 0;
  SkippedEntries skipped;
  // Folders whose leftovers of killed writers were removed already.
  std::set<std::pair<dev_t, ino_t>> swept;
  for (;;) {
    auto next = reader.next();
    if (!next) return fail("zip entry: " + next.error());
    if (!*next) break;
    const ZipEntry& entry = **next;
    if (entry.name == "manifest.json") continue;
    if (auto fault = name_fault(entry)) {
      skipped.add(entry.name, fault);
      continue;
    }
    if (entry.kind == ZipEntryKind::Symlink) {
      skipped.add(entry.name, "links are not restored");
      continue;
    }
    if (entry.kind == ZipEntryKind::Other) {
      skipped.add(entry.name, "not a file or folder");
      continue;
    }
    // Absolute names, ".." and links that lead out are skipped.
    if (auto inside = resolve_below(root, entry.name); !inside) {
      skipped.add(entry.name, inside.error());
      continue;
    }
    const bool is_dir = entry.kind == ZipEntryKind::Directory;
    auto place = entry_place(root, ws_fd->get(), entry.name, is_dir);
    if (!place) {
      skipped.add(entry.name, place.error());
      continue;
    }
    auto there = kind_at(place->folder.get(), place->name);
    if (is_dir) {
      if (there && *there != S_IFDIR) {
        skipped.add(entry.name, "a file is in its place");
        continue;
      }
      if (auto made = make_dirs_below(place->folder.get(), place->name); !made) {
        skipped.add(entry.name, "create folder failed: " + made.error());
      }
      continue;
    }
    if (there && *there == S_IFDIR) {
      skipped.add(entry.name, "a folder is in its place");
      continue;
    }
    struct stat st;
    if (::fstat(place->folder.get(), &st) != 0) {
      skipped.add(entry.name, "write failed: " + os_error_text(errno));
      continue;
    }
    if (swept.insert({st.st_dev, st.st_ino}).second) remove_dead_temp_files(place->folder.get());
    Extracted done = extract_entry(reader, place->folder.get(), place->name, total, max_bytes);
    if (done.too_large) return too_large(max_bytes);
    if (done.written) {
      // Entries that name one file ("a", "./a", twice "a") leave one file: the last one's.
      restored.insert({st.st_dev, st.st_ino, place->name});
    } else {
      skipped.add(entry.name, done.failure);
    }
  }
  // Records that name another entry's data had nothing written under their names.
  for (const std::string& name : reader.records_without_entry()) {
    skipped.add(name, "its data is another entry's");
  }
  Json result;
  result["restored_count"] = restored.size();
  skipped.put_into(result);
  // A restore that passed entries over says so: it restored part of the archive.
  result["status"] = skipped.empty() ? "ok" : "partial";
  return result;
}

}  // namespace zv::data
