#include "data/root_move/move.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "core/subprocess.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/birth_time.hpp"
#include "data/contained_path.hpp"
#include "data/file_helpers.hpp"
#include "data/file_io.hpp"
#include "data/open_below.hpp"
#include "data/output_path.hpp"
#include "data/owned_places.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"
#include "data/remover.hpp"
#include "data/root_info.hpp"
#include "data/root_lease.hpp"
#include "data/root_move/journal.hpp"
#include "data/root_move/move_measure.hpp"
#include "data/root_move/settle.hpp"
#include "data/root_move/tree_copy.hpp"

namespace zv::data {

namespace fs = std::filesystem;

namespace {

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
  // The folders it makes, the target first.
  const std::vector<fs::path>& missing() const { return missing_; }

 private:
  std::vector<fs::path> missing_;
};

// What the source of a move holds under `name`, its own kind (a link is a link, not what it
// names).
bool is_kind(int root_fd, const char* name, mode_t kind) {
  struct stat st;
  return ::fstatat(root_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_mode & S_IFMT) == kind;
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
    return "目标目录中已有 " + quoted_path(target / name) +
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
                                               const std::vector<fs::path>& made_folders,
                                               const MoveProbe& reached, MoveReport& report) {
  // An item with a link in its place is not a folder or file of this root: it is neither
  // copied nor removed, wherever it points.
  auto source_fd = open_dir(source, Links::Follow);
  if (!source_fd) return fail("read dir " + quoted_path(source) + ": " + source_fd.error());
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
      return fail(
          move_item_failed(name, is_dir, read + quoted_path(source / name) + ": " + fd.error()));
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
  // Measured as the check measures them, before anything is made: what the check approved, the
  // move does not refuse part way.
  MoveMeasure measure;
  for (const auto& item : items) {
    auto measured = measure_move_item(source_fd->get(), source, item.name, item.is_dir);
    if (!measured) return fail(move_item_failed(item.name, item.is_dir, measured.error()));
    measure.add(*measured);
  }
  ZV_CHECK(refuse_move_measure(target, measure, free_space_mb(target)));
  // The folders this move made on the way to the target are its own: a rollback removes them
  // while they are empty, as they were made.
  for (const fs::path& made : made_folders) {
    // By its own name ("/new/" is "/new"), each once.
    fs::path folder = made.lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    const FileId id = file_id(st, birth_time_ns(AT_FDCWD, folder.c_str()));
    if (std::ranges::none_of(journal.made_folders,
                             [&](const auto& known) { return known.second == id; })) {
      journal.made_folders.emplace_back(folder, id);
    }
  }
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
                        ? copy_dir_from(item.fd.get(), source / item.name, copy, &*journal.entries,
                                        /*measured=*/true)
                        : copy_open_file(item.fd.get(), copy, O_EXCL, &*journal.entries,
                                         &journal.written[item.name]);
    item.fd.reset();
    struct stat st;
    if (copied && ::fstatat(staging_fd.get(), item.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      copied = fail(os_error_text(errno));
    }
    if (!copied) {
      std::cerr << "migrate " << (item.is_dir ? "dir " : "file ") << item.name << ": "
                << copied.error() << "\n";
      return take_back(move_item_failed(item.name, item.is_dir, copied.error()));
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

// The root information with the items the change moved, what it removed and what it left where
// it was, and why.
Json with_report(Json info, const MoveReport& report, const std::vector<std::string>& moved = {}) {
  info["moved"] = moved;
  info["removed"] = report.removed;
  info["kept"] = Json::array();
  for (const auto& kept : report.kept) {
    info["kept"].push_back(Json{{"path", kept.path}, {"reason", kept.why}});
  }
  return info;
}

}  // namespace

std::mutex& root_config_lock() {
  static std::mutex ROOT_CONFIG_LOCK;
  return ROOT_CONFIG_LOCK;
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
    return migrate && !same_root(source, target) && path_exists(source);
  };
  const fs::path in_effect = zelmorvin_root_dir();
  // Judged again once the root is the move's own, after a move left part way is settled.
  if (auto recorded = load_root_config(); recorded && !move_pending()) {
    ZV_CHECK(refuse_same_root(in_effect, target, migrate, *recorded));
  }
  if (copies(in_effect)) {
    ZV_CHECK(refuse_move_target(in_effect, target, in_use));
  } else if (new_root) {
    ZV_CHECK(refuse_owned_place_as_root(*new_root));
  }
  // Writers wait from here until the old root's copied items are gone, so none of their writes
  // lands in the old root after its copy.
  ZV_TRY(move_lease, RootLease::for_move());
  // The root in use comes from this file: one that cannot be read must not be replaced.
  ZV_TRY(recorded, load_root_config());
  const bool pending = move_pending();
  ZV_TRY(report, settle_unfinished_move(recorded, move_lease.root()));
  if (settled) settled(report);
  if (auto same = refuse_same_root(move_lease.root(), target, migrate, recorded); !same) {
    // Nothing to change; where a move into this root was left part way, settling it was all.
    if (!pending) return std::move(same).take_error();
    return with_report(get_root_dir_info(), report);
  }

  const fs::path& source = move_lease.root();
  const bool copy = copies(source);
  // The root may have changed, or a backend started, while this waited.
  if (copy) ZV_CHECK(refuse_move_target(source, target, in_use));
  // A move refused or failed before the choice is recorded takes back the folders it made.
  MadeFolders made(target);
  if (new_root) ZV_CHECK(prepare_new_root(*new_root));

  std::optional<MoveJournal> moved;
  if (copy) {
    ZV_TRY(placed, place_items(source, target, new_root, made.missing(), reached, report));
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
  return with_report(get_root_dir_info(), report,
                     moved ? moved->items : std::vector<std::string>());
}

}  // namespace zv::data
