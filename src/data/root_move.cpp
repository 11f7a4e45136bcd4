#include "data/root_move.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <iostream>
#include <string_view>

#include "core/size_text.hpp"
#include "core/subprocess.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/birth_time.hpp"
#include "data/contained_path.hpp"
#include "data/file_helpers.hpp"
#include "data/file_io.hpp"
#include "data/file_pieces.hpp"
#include "data/free_space.hpp"
#include "data/open_below.hpp"
#include "data/output_path.hpp"
#include "data/owned_identity.hpp"
#include "data/owned_places.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"
#include "data/remover.hpp"
#include "data/root_info.hpp"
#include "data/root_lease.hpp"
#include "data/root_move_journal.hpp"
#include "data/tree_walk.hpp"

namespace zv::data {

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// The moved folder of the current root that `target` is or lies in, if any: copying a folder
// into itself would descend into its own output without end. Judged by identity where the
// folder is there, so no other name of it (a link, a bind mount) hides it.
std::optional<std::string> moved_dir_containing(const fs::path& source, const fs::path& target) {
  const WalkedPath place = walk_path(target, PathKind::Folder);
  if (place.error || place.kernel_tree) return std::nullopt;
  for (const char* name : kMovedDirNames) {
    const WalkedPath dir = walk_path(source / name, PathKind::Folder);
    if (dir.error || dir.kernel_tree) continue;
    if (dir.missing.empty() ? lies_in_folder(place, dir.folder.get())
                            : lies_below(place.place(), dir.place())) {
      return name;
    }
  }
  return std::nullopt;
}

std::string target_inside_message(const std::string& item) {
  return "目标路径位于当前数据目录的 " + item + " 文件夹内，无法迁移";
}

Status write_root_config(const std::optional<std::string>& custom_root) {
  fs::path default_root = default_root_dir();
  if (auto made = create_dirs(default_root); !made) {
    return fail("create default root dir failed: " + made.error());
  }
  Json config;
  config["custom_root"] = custom_root ? Json(*custom_root) : Json(nullptr);
  if (auto written = write_file_atomic(root_config_path(), to_pretty(config)); !written) {
    return fail("write root_config.json failed: " + written.error());
  }
  fs::path marker = default_root / kCustomRootMarkerName;
  if (custom_root) {
    if (auto written = write_file(marker, *custom_root); !written) {
      return fail("write custom_root.txt failed: " + written.error());
    }
  } else {
    std::error_code ec;
    fs::remove(marker, ec);
  }
  return {};
}

Status prepare_new_root(const fs::path& root) {
  if (auto made = create_dirs(root); !made) return fail("无法创建目标目录: " + made.error());
  fs::path probe = root / kWriteProbeName;
  if (auto written = write_file(probe, "test"); !written) {
    return fail("目标目录无写入权限: " + written.error());
  }
  std::error_code ec;
  fs::remove(probe, ec);
  return {};
}

// The nearest of `target` and the folders above it that exists (links followed, as the move's
// making of the folders follows them); none when not even the top one is there.
std::optional<fs::path> nearest_existing(const fs::path& target) {
  for (fs::path p = target; !p.empty(); p = p.parent_path()) {
    if (path_exists(p)) return p;
    if (p == p.parent_path()) break;
  }
  return std::nullopt;
}

// The longest item name a move places in a target (and copies into its staging folder).
size_t longest_item_name() {
  size_t longest = 0;
  for (const char* name : kMovedDirNames)
    longest = std::max(longest, std::string_view(name).size());
  for (const char* name : kMovedFileNames)
    longest = std::max(longest, std::string_view(name).size());
  return longest;
}

// What prepare_new_root and the placing of the items would refuse, foreseen without making
// anything: names the system takes (each name, and the paths the move writes in the target,
// within its limits), no link on the way that leads nowhere, and the nearest folder on the way
// taking new entries, the target, where it is there, the probe.
Status foresee_new_root(const fs::path& target) {
  const std::string too_long = "无法创建目标目录: " + os_error_text(ENAMETOOLONG);
  for (const auto& part : target) {
    if (part.string().size() > NAME_MAX) return fail(too_long);
  }
  const size_t deepest = target.string().size() + 1 + std::string_view(kMoveStagingName).size() +
                         1 + longest_item_name();
  if (deepest >= PATH_MAX) return fail(too_long);
  // The nearest of the target and the folders above it that is there, links followed, as the
  // move's making of the folders follows them: a link on the way that leads nowhere is in the way.
  std::optional<fs::path> there;
  for (fs::path p = target; !p.empty(); p = p.parent_path()) {
    if (path_exists(p)) {
      there = p;
      break;
    }
    if (entry_exists(p))
      return fail("无法创建目标目录: " + path_text(p) + " 是指向不存在位置的链接");
    if (p == p.parent_path()) break;
  }
  if (!there) return {};
  const bool is_target = *there == target;
  const std::string refused = is_target ? "目标目录无写入权限: " : "无法创建目标目录: ";
  if (!path_is_dir(*there)) return fail(refused + os_error_text(ENOTDIR));
  if (::faccessat(AT_FDCWD, there->c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return fail(refused + os_error_text(errno));
  }
  return {};
}

// Whether `target` is the root `source` itself under another spelling (through "..", a link):
// the folder both reach is one.
bool same_place(const fs::path& source, const fs::path& target) {
  const WalkedPath there = walk_path(target, PathKind::Folder);
  const WalkedPath root = walk_path(source, PathKind::Folder);
  for (const WalkedPath* walked : {&there, &root}) {
    if (walked->error || walked->kernel_tree || !walked->missing.empty()) return false;
  }
  const auto id = identity_of(there.folder.get());
  return id && id == identity_of(root.folder.get());
}

constexpr const char* kSamePlace = "目标路径与当前路径相同";

// Whether ZELMORVIN_ROOT names the root in effect.
bool root_set_by_environment() {
  return environment_root().has_value();
}

std::string root_from_environment_message(const fs::path& root) {
  return "当前数据目录 " + path_text(root) +
         " 由环境变量 ZELMORVIN_ROOT 指定，无法迁移：迁移后程序仍会使用该目录。"
         "请先取消 ZELMORVIN_ROOT 再迁移，或把它改为新的目录。";
}

// What refuses a move of the data root `source` into `target` before anything waits or is made
// (so a refused target leaves no folder behind).
Status refuse_move_from(const fs::path& source, const fs::path& target,
                        const RootInUseCheck& in_use) {
  if (auto inside = moved_dir_containing(source, target)) {
    return fail(target_inside_message(*inside));
  }
  ZV_CHECK(refuse_staging_holding_a_root(target));
  // The program would go on using the emptied root the variable names.
  if (root_set_by_environment()) return fail(root_from_environment_message(source));
  if (in_use) ZV_CHECK(in_use(source));
  return RootLease::refuse_while_long_work_runs(source);
}

// The one judgement of a move of the data root `source` into `target` (a checked data root, not
// `source` by its components): the move's refusals, in its order and words. The move's check
// asks it for its verdict, the move before anything waits and again once the root is its own, so
// the check approves nothing the move then does otherwise.
Status refuse_move_target(const fs::path& source, const fs::path& target,
                          const RootInUseCheck& in_use) {
  // Copied into itself, every item would be "already at the target" and nothing would move.
  if (same_place(source, target)) return fail(kSamePlace);
  if (path_exists(source)) ZV_CHECK(refuse_move_from(source, target, in_use));
  ZV_CHECK(refuse_owned_place_as_root(target));
  return foresee_new_root(target);
}

// Copies an open regular file (its content and permission bits) to a new file at `target`,
// streamed; `exclusive` (O_EXCL) refuses anything already there. Both files go into `entries`
// when given, as they are once copied.
Status copy_open_file(int in_fd, const fs::path& target, int exclusive = 0,
                      MoveEntries* entries = nullptr) {
  struct stat st;
  if (::fstat(in_fd, &st) != 0) return fail(os_error_text(errno));
  const unsigned mode = st.st_mode & 07777;
  ZV_TRY(out, open_regular_file(target, O_WRONLY | O_CREAT | O_TRUNC | exclusive, Links::Refuse,
                                mode & 0700));
  FilePieces pieces(in_fd, static_cast<uint64_t>(st.st_size));
  for (;;) {
    ZV_TRY(piece, pieces.next());
    if (piece.empty()) break;
    ZV_CHECK(write_all(out.get(), piece));
  }
  struct stat made;
  if (::fchmod(out.get(), mode) != 0 || ::fstat(out.get(), &made) != 0) {
    return fail(os_error_text(errno));
  }
  const std::optional<int64_t> made_born = birth_time_ns(out.get());
  if (!out.close()) return fail(os_error_text(errno));
  if (entries) {
    entries->add_copied(st, birth_time_ns(in_fd));
    entries->add_made(made, made_born);
  }
  return {};
}

// Adds what is at `made` now to `entries`, as the copy of `copied`.
Status record_made(MoveEntries* entries, const struct stat& copied, const fs::path& made) {
  if (!entries) return {};
  struct stat st;
  if (::lstat(made.c_str(), &st) != 0)
    return fail("copy " + path_text(made) + ": " + os_error_text(errno));
  entries->add_copied(copied, std::nullopt);
  entries->add_made(st, birth_time_ns(AT_FDCWD, made.c_str()));
  return {};
}

// Reproduces what is not a file or folder: a link as a link with the same text (never followed,
// so nothing it points at is carried), a FIFO or socket as a new one of its kind. A device, or
// an entry that cannot be examined, cannot be copied whole: the copy fails.
Status copy_special_entry(int dir_fd, const WalkEntry& e, const fs::path& target,
                          MoveEntries* entries) {
  const std::string name(split_last_name(e.relative).name);
  struct stat st;
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};  // gone since the listing: nothing left to copy
    return fail("read " + path_text(e.path) + ": " + os_error_text(errno));
  }
  int made = -1;
  if (S_ISLNK(st.st_mode)) {
    std::string text(static_cast<size_t>(st.st_size) + 1, '\0');
    ssize_t n = ::readlinkat(dir_fd, name.c_str(), text.data(), text.size());
    if (n < 0 || static_cast<size_t>(n) >= text.size()) {
      return fail("read link " + path_text(e.path) + ": " + os_error_text(n < 0 ? errno : EIO));
    }
    text.resize(static_cast<size_t>(n));
    made = ::symlink(text.c_str(), target.c_str());
  } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    made = ::mknod(target.c_str(), (st.st_mode & S_IFMT) | (st.st_mode & 07777), 0);
  } else {
    return fail("cannot copy " + path_text(e.path) + ": a device or unknown kind of file");
  }
  if (made != 0) return fail("copy " + path_text(e.path) + ": " + os_error_text(errno));
  return record_made(entries, st, target);
}

// The folders missing on the way to a target (the target first), removed again unless kept,
// as long as they are empty: a refused move leaves no empty folder behind.
class MadeFolders {
 public:
  explicit MadeFolders(const fs::path& target) {
    for (fs::path p = target; !p.empty() && !entry_exists(p); p = p.parent_path()) {
      missing_.push_back(p);
      if (p == p.parent_path()) break;
    }
  }
  MadeFolders(const MadeFolders&) = delete;
  MadeFolders& operator=(const MadeFolders&) = delete;
  ~MadeFolders() {
    for (const auto& p : missing_) {
      if (auto parent = open_dir(p.parent_path(), Links::Follow)) {
        (void)remove_below(parent->get(), p.filename().string(), {.only_when_empty = true});
      }
    }
  }
  void keep() { missing_.clear(); }

 private:
  std::vector<fs::path> missing_;
};

// Copies the open folder `source_fd` (found at `source`) as copy_dir_recursive does; what it
// copied and made goes into `entries` when given.
Status copy_dir_from(int source_fd, const fs::path& source, const fs::path& destination,
                     MoveEntries* entries = nullptr) {
  // Links are reproduced, never followed: each folder is copied once, under its name.
  const WalkRules rules{.files_through_links = false};
  // A first walk only counts and measures: a tree past the budget or the free space is refused
  // before anything is created, without holding a list of its entries.
  uint64_t bytes = 0;
  ZV_CHECK(
      visit_tree(source_fd, source, rules, [&](const WalkEntry& e, const WalkPlace&) -> Status {
        bytes += e.size;
        return {};
      }));
  fs::path measured = path_exists(destination) ? destination : destination.parent_path();
  if (auto free = free_space_bytes(measured); free && bytes > *free) {
    return fail("not enough space at " + path_text(destination) + ": " + size_text(bytes) +
                " to copy, " + size_text(*free) + " free");
  }
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return fail("create dir " + path_text(destination) + ": " + os_error_text(ec.value()));

  return visit_tree(
      source_fd, source, rules, [&](const WalkEntry& e, const WalkPlace& place) -> Status {
        fs::path target = e.relative.empty() ? destination : destination / e.relative;
        if (e.list_error) {
          return fail("read dir " + path_text(e.path) + ": " + os_error_text(e.list_error));
        }
        switch (e.kind) {
          case WalkEntry::Kind::Dir: {
            fs::create_directories(target, ec);
            if (ec) {
              return fail("create dir " + path_text(target) + ": " + os_error_text(ec.value()));
            }
            struct stat copied {};
            copied.st_dev = e.dev;
            copied.st_ino = e.ino;
            copied.st_mode = S_IFDIR;
            return record_made(entries, copied, target);
          }
          case WalkEntry::Kind::File: {
            ZV_TRY(in, open_walked_file(e, place));
            if (auto copied = copy_open_file(in.get(), target, 0, entries); !copied) {
              return fail("copy file " + path_text(e.path) + " -> " + path_text(target) + ": " +
                          copied.error());
            }
            return {};
          }
          case WalkEntry::Kind::Skipped:
            return copy_special_entry(place.dir_fd, e, target, entries);
        }
        return {};
      });
}

// What the source of a move holds under `name`, its own kind (a link is a link, not what it
// names).
bool is_kind(int root_fd, const char* name, mode_t kind) {
  struct stat st;
  return ::fstatat(root_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_mode & S_IFMT) == kind;
}

std::string copy_failed(const std::string& name, bool is_dir, const std::string& error) {
  return std::string(is_dir ? "关键目录 " : "关键文件 ") + name +
         " 复制失败，已中止迁移，配置未更改。错误: " + error;
}

// An item of the source, held open from the moment its identity is recorded until it is
// copied, so the copy is of the item recorded.
struct SourceItem {
  std::string name;
  bool is_dir = false;
  UniqueFd fd;
};

Result<FileId> opened_id(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(os_error_text(errno));
  return file_id(st, birth_time_ns(fd));
}

std::string leftover_staging_message(const fs::path& target) {
  return "目标目录中已有迁移暂存目录 " + path_text(move_staging_dir(target)) +
         "，它不属于任何未完成的迁移，已拒绝迁移，未做任何更改。请检查其中的内容，"
         "确认无用后删除它再迁移。";
}

// A staging folder in the open target that no journal names is not provably the program's: it
// is removed only when empty, so a move into a target with one that holds anything, or with
// something else of its name, is refused.
Status refuse_leftover_staging(int target_fd, const fs::path& target) {
  const Removal leftover =
      remove_below(target_fd, kMoveStagingName,
                   {.judge = only_a_folder(kNotTheStagingFolder), .only_when_empty = true});
  if (!leftover.kept.empty()) return fail(leftover_staging_message(target));
  return {};
}

// Whether the move would refuse what it finds in `target` under the staging folder's name, as
// the check sees it: one that no journal names (a pending move's is settled first) and that is
// no folder or holds anything.
bool holds_leftover_staging(const fs::path& target) {
  if (move_pending()) return false;
  const fs::path staging = move_staging_dir(target);
  if (!entry_exists(staging)) return false;
  if (!entry_is_dir(staging)) return true;
  std::error_code ec;
  return !fs::is_empty(staging, ec) || ec;
}

// Makes the move's staging folder in the open target; the journal goes when it cannot be made.
Result<UniqueFd> make_staging_dir(int target_fd) {
  if (::mkdirat(target_fd, kMoveStagingName, 0700) != 0) {
    const int err = errno;
    remove_move_journal();
    return fail("无法创建目标目录: " + os_error_text(err));
  }
  auto staging = open_dir_below(target_fd, kMoveStagingName);
  if (!staging) {
    (void)remove_below(target_fd, kMoveStagingName);
    remove_move_journal();
    return fail("无法创建目标目录: " + staging.error());
  }
  return staging;
}

// Why an item of the source stays there, not copied: the target has its own (kept instead), or
// it is not a folder or file of the root (a link in its place).
std::string left_in_source(const fs::path& target, const std::string& name, bool at_target) {
  if (at_target) {
    return "目标目录中已有 " + path_text(target / name) +
           "，迁移后使用目标目录中的；此处的未复制，已保留";
  }
  return "不是数据目录中的文件夹或文件（如链接），未迁移，已保留";
}

// Copies the items of `source` that the target lacks into the target's staging folder and,
// once every one was copied whole, moves them into place, keeping the journal up to date; the
// journal of the move, none when there was nothing to copy. The items left in the source are
// added to `report`. Any failure takes back everything this put into the target.
Result<std::optional<MoveJournal>> place_items(const fs::path& source, const fs::path& target,
                                               const std::optional<std::string>& record,
                                               const MoveProbe& reached, MoveReport& report) {
  // An item with a link in its place is not a folder or file of this root: it is neither
  // copied nor removed, wherever it points.
  auto source_fd = open_dir(source, Links::Follow);
  if (!source_fd) return fail("read dir " + path_text(source) + ": " + source_fd.error());
  if (auto made = create_dirs(target); !made) return fail("无法创建目标目录: " + made.error());
  auto target_fd = open_dir(target, Links::Follow);
  if (!target_fd) return fail("无法创建目标目录: " + target_fd.error());

  MoveJournal journal{.source = source, .target = target, .record = record};
  std::vector<SourceItem> items;
  auto take = [&](const char* name, mode_t kind) -> Status {
    if (!entry_exists(source / name)) return {};
    const bool at_target = entry_exists(target / name);
    if (at_target || !is_kind(source_fd->get(), name, kind)) {
      report.kept.push_back({path_text(source / name), left_in_source(target, name, at_target)});
      return {};
    }
    const bool is_dir = kind == S_IFDIR;
    auto fd = is_dir ? open_dir_below(source_fd->get(), name)
                     : open_regular_file_at(source_fd->get(), name, O_RDONLY, Links::Refuse);
    if (!fd) {
      const std::string read = is_dir ? "read dir " : "read ";
      return fail(copy_failed(name, is_dir, read + path_text(source / name) + ": " + fd.error()));
    }
    ZV_TRY(id, opened_id(fd->get()));
    journal.items.push_back(name);
    journal.copied[name] = id;
    items.push_back({name, is_dir, std::move(*fd)});
    return {};
  };
  for (const char* name : kMovedDirNames) ZV_CHECK(take(name, S_IFDIR));
  for (const char* name : kMovedFileNames) ZV_CHECK(take(name, S_IFREG));
  if (items.empty()) return std::optional<MoveJournal>();

  ZV_CHECK(refuse_leftover_staging(target_fd->get(), target));
  // The journal names the target before its staging folder is made, so a move killed in
  // between leaves nothing that the next one does not know of.
  ZV_CHECK(write_move_journal(journal));
  ZV_TRY(staging_fd, make_staging_dir(target_fd->get()));
  if (reached) reached("made staging");
  // Recorded before anything goes into it: a journal names the staging folder it may remove.
  auto staging_id = opened_id(staging_fd.get());
  if (staging_id) journal.staging = *staging_id;
  Status written = staging_id ? write_move_journal(journal) : Status(fail(staging_id.error()));
  if (!written) {
    (void)remove_below(target_fd->get(), kMoveStagingName);
    remove_move_journal();
    return std::move(written).take_error();
  }
  journal.entries.emplace();
  const fs::path staging = move_staging_dir(target);
  // Takes back what this put into the target. What cannot be removed stays named in the
  // journal, so the next move takes it back before anything adopts it.
  auto take_back = [&](std::string message) -> Error {
    const MoveReport removed = take_back_move(journal);
    if (removed.failed()) {
      return fail(message +
                  "。目标目录中已放入的部分未能删除，将在下次迁移前撤销: " + removed.kept_text());
    }
    if (!removed.kept.empty()) {
      return fail(message + "。目标目录中以下内容不是本次迁移所建，已保留: " + removed.kept_text());
    }
    return fail(std::move(message));
  };

  for (auto& item : items) {
    const fs::path copy = staging / item.name;
    Status copied = item.is_dir
                        ? copy_dir_from(item.fd.get(), source / item.name, copy, &*journal.entries)
                        : copy_open_file(item.fd.get(), copy, O_EXCL, &*journal.entries);
    item.fd.reset();
    struct stat st;
    if (copied && ::fstatat(staging_fd.get(), item.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      copied = fail(os_error_text(errno));
    }
    if (!copied) {
      std::cerr << "migrate " << (item.is_dir ? "dir " : "file ") << item.name << ": "
                << copied.error() << "\n";
      return take_back(copy_failed(item.name, item.is_dir, copied.error()));
    }
    journal.made[item.name] = file_id(st, birth_time_ns(staging_fd.get(), item.name.c_str()));
    if (reached) reached("copied " + item.name);
  }
  if (!path_is_dir(target)) {
    return take_back("迁移完成后目标目录不可访问，未更改配置。请检查磁盘连接后重试。");
  }
  // Written once every item was copied, before the first is placed: a rollback removes only
  // what it names.
  journal.entries->seal();
  if (auto written = write_move_entries(journal); !written) return take_back(written.error());
  // The journal names an item before it moves, so a move stopped at any point knows what to
  // take back.
  auto name_in_journal = [&](const std::string& name) -> Status {
    journal.placed.push_back(name);
    if (reached) reached("naming " + name);
    return write_move_journal(journal);
  };
  for (const auto& name : journal.items) {
    if (auto written = name_in_journal(name); !written) return take_back(written.error());
    // A rename keeps the copy's identity, so what is placed is what the journal names.
    if (::renameat2(staging_fd.get(), name.c_str(), target_fd->get(), name.c_str(),
                    RENAME_NOREPLACE) != 0) {
      return take_back("迁移 " + name +
                       " 失败，已中止迁移，配置未更改。错误: " + os_error_text(errno));
    }
    if (reached) reached("placed " + name);
  }
  journal.complete = true;
  if (auto written = write_move_journal(journal); !written) return take_back(written.error());
  return std::optional<MoveJournal>(std::move(journal));
}

// The root information with what the change removed and what it left where it was, and why.
Json with_report(Json info, const MoveReport& report) {
  info["removed"] = report.removed;
  info["kept"] = Json::array();
  for (const auto& kept : report.kept) {
    info["kept"].push_back(Json{{"path", kept.path}, {"reason", kept.why}});
  }
  return info;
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

std::mutex& root_config_lock() {
  static std::mutex ROOT_CONFIG_LOCK;
  return ROOT_CONFIG_LOCK;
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

Status copy_dir_recursive(const fs::path& source, const fs::path& destination) {
  // The folder itself and everything below it are opened without following links, so nothing
  // from outside the folder can be carried into the copy.
  auto source_fd = open_dir(source, Links::Refuse);
  if (!source_fd) return fail("read dir " + path_text(source) + ": " + source_fd.error());
  return copy_dir_from(source_fd->get(), source, destination);
}

Result<Json> set_custom_root_dir(const std::optional<std::string>& path, bool migrate,
                                 const RootInUseCheck& in_use, const MoveProbe& reached,
                                 const std::function<void(const MoveReport&)>& settled) {
  std::lock_guard lock(root_config_lock());
  std::optional<std::string> new_root;
  if (path) {
    std::string trimmed(trim_unicode(*path));
    if (!trimmed.empty()) new_root = trimmed;
  }
  if (new_root) ZV_CHECK(checked_data_root(*new_root));
  const fs::path target = new_root ? fs::path(*new_root) : default_root_dir();
  auto copies = [&](const fs::path& source) {
    return migrate && !same_path(source, target) && path_exists(source);
  };
  if (fs::path in_effect = zelmorvin_root_dir(); copies(in_effect)) {
    ZV_CHECK(refuse_move_target(in_effect, target, in_use));
  } else if (new_root) {
    ZV_CHECK(refuse_owned_place_as_root(*new_root));
  }
  // Writers wait from here until the old root's copied items are gone, so none of their writes
  // lands in the old root after its copy.
  ZV_TRY(move_lease, RootLease::for_move());
  // The root in use comes from this file: one that cannot be read must not be replaced.
  ZV_TRY(recorded, load_root_config());
  ZV_TRY(report, settle_unfinished_move(recorded, move_lease.root()));
  if (settled) settled(report);

  const fs::path& source = move_lease.root();
  const bool copy = copies(source);
  // The root may have changed, or a backend started, while this waited.
  if (copy) ZV_CHECK(refuse_move_target(source, target, in_use));
  // A move refused or failed before the choice is recorded takes back the folders it made.
  MadeFolders made(target);
  if (new_root) ZV_CHECK(prepare_new_root(*new_root));

  std::optional<MoveJournal> moved;
  if (copy) {
    ZV_TRY(placed, place_items(source, target, new_root, reached, report));
    moved = std::move(placed);
  }

  if (auto recorded_now = write_root_config(new_root); !recorded_now) {
    // Recorded or not, the journal says what to do with the items already in place.
    if (auto config = load_root_config(); config && moved) {
      (void)settle_unfinished_move(*config, source);
    }
    return std::move(recorded_now).take_error();
  }
  made.keep();
  if (reached) reached("recorded");
  // What cannot be removed is a spare copy: the move stands, and says what stayed.
  if (moved) report.add(finish_move(*moved));
  return with_report(get_root_dir_info(), report);
}

}  // namespace zv::data
