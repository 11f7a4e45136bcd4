#include "data/root_move/settle.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <set>

#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/contained_path.hpp"
#include "data/file_helpers.hpp"
#include "data/known_roots.hpp"
#include "data/open_below.hpp"
#include "data/output_path.hpp"
#include "data/owned_places.hpp"
#include "data/path_checks.hpp"
#include "data/root_move/own_entries.hpp"
#include "data/temp_file.hpp"

namespace zv::data {

namespace {

struct FolderId {
  dev_t dev;
  ino_t ino;
};

std::optional<FolderId> folder_id(const fs::path& p) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return FolderId{st.st_dev, st.st_ino};
}

bool same_folder(const fs::path& a, const fs::path& b) {
  if (same_path(a, b)) return true;
  auto ia = folder_id(a), ib = folder_id(b);
  return ia && ib && ia->dev == ib->dev && ia->ino == ib->ino;
}

bool same_record(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  auto text = [](const std::optional<std::string>& r) { return r ? *r : std::string(); };
  return text(a) == text(b);
}

bool is_moved_item(const std::string& name) {
  auto is = [&](const char* item) { return name == item; };
  return std::any_of(kMovedDirNames.begin(), kMovedDirNames.end(), is) ||
         std::any_of(kMovedFileNames.begin(), kMovedFileNames.end(), is);
}

// The status of the entry `name` of `folder` as it is (a link is the link); none when it is not
// there.
Result<std::optional<struct stat>> entry_status(const fs::path& folder, const std::string& name) {
  struct stat st;
  if (::lstat((folder / name).c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<struct stat>();
    return fail(quoted_path(folder / name) + ": " + os_error_text(errno));
  }
  return std::optional<struct stat>(st);
}

// Why `journal` is not a move this program made between two data roots, or none. `finishing`:
// it is to have the old items removed from its source, else to be rolled back in its target.
std::optional<std::string> distrust(const MoveJournal& journal, bool finishing,
                                    const fs::path& in_use) {
  std::set<std::string> items;
  for (const auto& name : journal.items) {
    if (!is_moved_item(name) || !items.insert(name).second) return "未知的迁移项 " + name;
  }
  if (!journal.identified) return "记录中没有迁移所建和所复制内容的标识，可能来自旧版本";
  std::set<std::string> placed;
  for (const auto& name : journal.placed) {
    if (!items.contains(name) || !placed.insert(name).second) return "未知的已放入项 " + name;
  }
  if ((!placed.empty() || journal.complete) && !journal.staging) return "记录中没有暂存目录的标识";
  // A move makes only the target and the folders above it that were not there.
  for (const auto& [folder, id] : journal.made_folders) {
    if (!same_path(folder, journal.target) && !lies_below(journal.target, folder)) {
      return "记录中的 " + quoted_path(folder) + " 不在迁移目标的路径上";
    }
  }
  for (const fs::path* root : {&journal.source, &journal.target}) {
    if (auto refused = checked_data_root(root->string()); !refused) return refused.error();
  }
  // One root may lie in the other (a new root made inside the old one): the identities prove
  // each place, and no item of one is the other.
  if (same_folder(journal.source, journal.target)) return "源目录与目标目录重叠";
  // Every root a move started from was held by the root lease, whose lock file stays.
  struct stat st;
  const fs::path lease = journal.source / lock_file_name(kRootLeaseName);
  if (::lstat(lease.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return "源目录 " + quoted_path(journal.source) + " 不是本程序用过的数据目录";
  }
  if (finishing) {
    // The old root goes only once the target is the root recorded, and never while in use.
    const fs::path recorded = journal.record ? fs::path(*journal.record) : default_root_dir();
    if (!same_path(journal.target, recorded)) return "目标目录不是已记录的数据目录";
    if (same_folder(journal.source, in_use)) {
      return "源目录 " + quoted_path(journal.source) + " 正被用作数据目录";
    }
  } else if (same_folder(journal.target, in_use)) {
    // Set by ZELMORVIN_ROOT: what was placed there is in use.
    return "目标目录 " + quoted_path(journal.target) + " 正被用作数据目录";
  }
  return std::nullopt;
}

// The places a journal that proves nothing names, each left as it is, and why.
MoveReport unproven_places(const MoveJournal& journal, bool finishing, const std::string& why) {
  MoveReport report;
  const std::string reason =
      "上次数据目录迁移的记录无法证明它属于该迁移（" + why + "），已原样保留";
  auto name = [&](const fs::path& place) {
    if (entry_exists(place)) report.kept.push_back({path_text(place), reason});
  };
  if (finishing) {
    for (const auto& item : journal.items) name(journal.source / item);
  } else {
    for (const auto& item : journal.placed) name(journal.target / item);
  }
  name(move_staging_dir(journal.target));
  return report;
}

// An old item of a recorded move that is not removed, and why: its copy is gone from the target,
// or the target cannot be read to tell.
struct Orphan {
  std::string name;
  FileId id;
  std::string what;
};

// The old items of a recorded move to remove: each still what was copied (re-checked at its
// removal) whose place in the target holds an item of its kind, the copy or what the program
// made there since (its writers replace a file by a rename; a clean-up and a new environment
// make a folder anew). The others go into `orphans`.
std::vector<std::pair<std::string, FileId>> placed_old_items(const MoveJournal& journal,
                                                             std::vector<Orphan>& orphans) {
  std::vector<std::pair<std::string, FileId>> placed;
  for (const auto& [name, id] : identified(journal.items, journal.copied)) {
    auto old = entry_status(journal.source, name);
    if (!old || !*old) continue;
    auto copy = entry_status(journal.target, name);
    if (!copy) {
      orphans.push_back({name, id, "无法确认目标目录中有它的副本（" + copy.error() + "）"});
    } else if (*copy && ((*copy)->st_mode & S_IFMT) == ((*old)->st_mode & S_IFMT)) {
      placed.emplace_back(name, id);
    } else {
      orphans.push_back(
          {name, id, "目标目录 " + quoted_path(journal.target) + " 中已没有它的副本"});
    }
  }
  return placed;
}

// An old item whose copy is not known in the target stays, set aside while it is what the move
// copied (an old copy is no data of the root it lies in), else in its place; either is said.
MoveReport keep_orphans(const MoveJournal& journal, const std::vector<Orphan>& orphans) {
  MoveReport report;
  if (orphans.empty()) return report;
  auto source = open_dir(journal.source, Links::Follow);
  for (const auto& [name, id, what] : orphans) {
    const size_t said = report.kept.size();
    if (source && set_aside(source->get(), journal.source, name, id, what, report)) continue;
    if (report.kept.size() == said) {
      report.kept.push_back({path_text(journal.source / name), what + "，已保留"});
    }
  }
  return report;
}

// The program's lock files in the old root of a finished move, and temporary files of its
// writers that are gone, once it holds none of a root's items: no one locks or writes there
// when it is no longer a root. The default root keeps the locks of its own files (the moves take
// turns on one). A lock file is the program's while it is as the program makes them: empty, of
// this user, with a single link.
void remove_lock_files(const fs::path& old_root) {
  auto root = open_dir(old_root, Links::Follow);
  if (!root) return;
  auto has = [&](const char* item) {
    struct stat st;
    return ::fstatat(root->get(), item, &st, AT_SYMLINK_NOFOLLOW) == 0;
  };
  if (std::ranges::any_of(kMovedDirNames, has) || std::ranges::any_of(kMovedFileNames, has)) {
    return;
  }
  const bool default_root = same_folder(old_root, default_root_dir());
  auto stays_in_default_root = [&](std::string_view name) {
    return default_root && std::ranges::any_of(kDefaultRootFileNames, [&](const char* file) {
             return name == lock_file_name(file);
           });
  };
  std::vector<std::string> locks;
  (void)for_each_name(root->get(), [&](const char* name) {
    const std::string_view n(name);
    if (n.ends_with(kLockSuffix) && !stays_in_default_root(n)) locks.emplace_back(name);
  });
  const EntryJudge as_made = [](const EntryStatus& e) -> Status {
    if (S_ISREG(e.st.st_mode) && e.st.st_size == 0 && e.st.st_uid == ::geteuid() &&
        e.st.st_nlink == 1) {
      return {};
    }
    return fail("不是本程序的锁文件，已保留");
  };
  for (const auto& name : locks) {
    for (const auto& kept : remove_below(root->get(), name, {.judge = as_made}).kept) {
      std::cerr << "cleanup " << path_text(old_root / name) << ": " << kept.why << "\n";
    }
  }
  remove_dead_temp_files(root->get());
}

// Removes the folders the move made on the way to its target, the target first, each while it
// is empty and the one made: a rollback leaves no empty folder of its move behind, also where the
// rollback was itself ended part way. What stays (the user's since, or not empty) is no part of
// the move to say.
void remove_made_folders(const MoveJournal& journal) {
  for (const auto& [folder, id] : journal.made_folders) {
    auto parent = open_dir(folder.parent_path(), Links::Follow);
    if (!parent) return;
    const Removal removal = remove_below(
        parent->get(), folder.filename().string(),
        {.judge = only_entry(id.dev, id.ino, "", id.born_ns), .only_when_empty = true});
    // A folder above one that stays holds it.
    if (!removal.kept.empty()) return;
  }
}

// Removes the move's staging folder, as the move made it; one made right before the move was
// killed, before the journal could name it, goes while it is empty. Only what of it stays is
// worth saying: it held nothing but the move's own copies.
MoveReport remove_staging(const MoveJournal& journal) {
  MoveReport report;
  if (journal.staging) {
    report = remove_own_entries(journal.target, {{kMoveStagingName, *journal.staging}},
                                {.own_copy = true});
  } else if (auto target = open_dir(journal.target, Links::Follow)) {
    // The move makes a folder there: anything else of the name is not its own.
    const Removal removal =
        remove_below(target->get(), kMoveStagingName,
                     {.judge = only_a_folder(kNotTheStagingFolder), .only_when_empty = true});
    for (const auto& kept : removal.kept) {
      report.kept.push_back({path_text(move_staging_dir(journal.target)), kept.why, kept.failed});
    }
  }
  report.removed.clear();
  return report;
}

}  // namespace

MoveReport finish_move(const MoveJournal& journal) {
  std::vector<Orphan> orphans;
  const auto old_items = placed_old_items(journal, orphans);
  MoveReport report = keep_orphans(journal, orphans);
  report.add(
      remove_own_entries(journal.source, old_items,
                         {.below = own_below(journal.entries, &MoveEntries::copied,
                                             "迁移复制之后才放入或改动过，未复制，已保留")},
                         {.what = "数据目录迁移留下的旧副本，其中还有迁移之后才放入或改动过的内容",
                          .even_failed = true}));
  report.add(remove_staging(journal));
  remove_lock_files(journal.source);
  remove_move_journal();
  return report;
}

MoveReport take_back_move(const MoveJournal& journal) {
  MoveReport report = remove_own_entries(
      journal.target, identified(journal.placed, journal.made),
      {.below = own_below(journal.entries, &MoveEntries::made,
                          "不是该迁移所建（迁移之后才放入或改动过），已保留"),
       .own_copy = true},
      // What the system would not remove stays with its journal, to be tried
      // again before any move adopts it.
      {.what = "未完成的迁移放入的副本，其中还有不是该迁移所建的内容"}, journal.written);
  report.add(remove_staging(journal));
  if (report.failed()) return report;
  remove_made_folders(journal);
  remove_move_journal();
  return report;
}

Status refuse_staging_holding_a_root(const fs::path& target) {
  const fs::path staging = move_staging_dir(target);
  struct stat st;
  if (::lstat(staging.c_str(), &st) == 0 && !refuse_removing_a_known_root(st)) {
    return fail("目标目录中的迁移暂存目录 " + quoted_path(staging) +
                " 含有数据目录，迁移会删除它，已拒绝迁移，未做任何更改。");
  }
  return {};
}

Result<MoveReport> settle_unfinished_move(const RootConfig& recorded, const fs::path& in_use) {
  ZV_TRY(found, pending_move_journal());
  if (!found) return MoveReport{};
  const MoveJournal& journal = *found;
  const bool finishing = journal.complete && same_record(recorded.custom_root, journal.record);
  if (auto why = distrust(journal, finishing, in_use)) {
    // Nothing it names is removed for it, and it asks nothing more of the next move.
    std::cerr << "move journal " << path_text(move_journal_path()) << " ended unproven: " << *why
              << "\n";
    remove_move_journal();
    return unproven_places(journal, finishing, *why);
  }
  if (finishing) {
    // Recorded: the target holds every item whole and is the root; the old copies go.
    std::cerr << "finishing the move of " << path_text(journal.source) << " to "
              << path_text(journal.target) << "\n";
    MoveReport finished = finish_move(journal);
    if (finished.failed()) {
      return fail("上次迁移到 " + quoted_path(journal.target) +
                  " 已完成，以下内容未删除，已保留: " + finished.kept_text());
    }
    finished.moved_from = journal.source;
    return finished;
  }
  // Not recorded: the old root still holds everything; what the move put into the target goes.
  std::cerr << "rolling back the unfinished move of " << path_text(journal.source) << " to "
            << path_text(journal.target) << "\n";
  MoveReport taken_back = take_back_move(journal);
  if (taken_back.failed()) {
    return fail("上次未完成的迁移未能撤销，迁移记录 " + quoted_path(move_journal_path()) +
                " 已保留，数据仍在原数据目录 " + quoted_path(journal.source) +
                "。请检查目标目录后重试: " + taken_back.kept_text());
  }
  return taken_back;
}

Result<MoveReport> settle_pending_move(const fs::path& in_use) {
  if (!move_pending()) return MoveReport{};
  ZV_TRY(recorded, load_root_config());
  return settle_unfinished_move(recorded, in_use);
}

}  // namespace zv::data
