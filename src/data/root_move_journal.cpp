#include "data/root_move_journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <set>

#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/contained_path.hpp"
#include "data/file_helpers.hpp"
#include "data/file_io.hpp"
#include "data/open_below.hpp"
#include "data/output_path.hpp"
#include "data/path_checks.hpp"
#include "data/strict_json.hpp"

namespace zv::data {

namespace {

fs::path journal_path() {
  return default_root_dir() / kMoveJournalName;
}

std::string unreadable(const std::string& why) {
  return "上次数据目录迁移的记录 " + path_text(journal_path()) + " 无法读取，未做任何更改: " + why;
}

std::string untrusted(const std::string& why) {
  return "上次数据目录迁移的记录 " + path_text(journal_path()) + " 不是本程序所做的迁移（" + why +
         "），已原样保留，未删除任何文件。请检查该记录，确认无误后删除它再迁移。";
}

Result<MoveJournal> parse_journal(const Json& j) {
  MoveJournal journal;
  auto names = [](const Json& list) -> Result<std::vector<std::string>> {
    if (!list.is_array()) return fail("expected a list of names");
    std::vector<std::string> out;
    for (const auto& name : list) {
      if (!name.is_string()) return fail("not an item name");
      out.push_back(name.get<std::string>());
    }
    return out;
  };
  if (!j.is_object() || !j.value("source", Json()).is_string() ||
      !j.value("target", Json()).is_string() || !j.value("complete", Json()).is_boolean()) {
    return fail("unexpected content");
  }
  journal.source = j["source"].get<std::string>();
  journal.target = j["target"].get<std::string>();
  const Json& record = j.value("record", Json());
  if (!record.is_null() && !record.is_string()) return fail("unexpected record");
  if (record.is_string()) journal.record = record.get<std::string>();
  ZV_TRY(items, names(j.value("items", Json())));
  ZV_TRY(placed, names(j.value("placed", Json())));
  journal.items = std::move(items);
  journal.placed = std::move(placed);
  journal.complete = j["complete"].get<bool>();
  return journal;
}

Result<std::optional<MoveJournal>> read_move_journal() {
  auto text = read_file_if_present(journal_path(), {.max_bytes = kSmallFileCap});
  if (!text) return fail(unreadable(text.error()));
  if (!*text) return std::optional<MoveJournal>();
  auto j = parse_json_strict(**text);
  if (!j) return fail(unreadable(j.error()));
  auto journal = parse_journal(*j);
  if (!journal) return fail(unreadable(journal.error()));
  return std::optional<MoveJournal>(std::move(*journal));
}

bool same_record(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  auto text = [](const std::optional<std::string>& r) { return r ? *r : std::string(); };
  return text(a) == text(b);
}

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

// Whether the folder (dev, ino) is a data root the program knows, or one of its ancestors.
bool is_or_holds_a_known_root(dev_t dev, ino_t ino) {
  for (const fs::path& root : known_data_roots()) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(root, ec);
    if (ec) continue;
    for (fs::path p = real;; p = p.parent_path()) {
      if (auto id = folder_id(p); id && id->dev == dev && id->ino == ino) return true;
      if (p == p.parent_path()) break;
    }
  }
  return false;
}

// Whether `name` in the open folder `dir_fd` is a real folder (a link is removed as a link)
// that is, or holds, a data root the program knows.
bool entry_holds_a_known_root(int dir_fd, const char* name) {
  struct stat st;
  return ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
         is_or_holds_a_known_root(st.st_dev, st.st_ino);
}

bool is_moved_item(const std::string& name) {
  auto is = [&](const char* item) { return name == item; };
  return std::any_of(kMovedDirNames.begin(), kMovedDirNames.end(), is) ||
         std::any_of(kMovedFileNames.begin(), kMovedFileNames.end(), is);
}

// Why `journal` is not a move this program made between two data roots, or none. `finishing`:
// it is to have the old items removed from its source, else to be rolled back in its target.
std::optional<std::string> distrust(const MoveJournal& journal, bool finishing,
                                    const fs::path& in_use) {
  std::set<std::string> items;
  for (const auto& name : journal.items) {
    if (!is_moved_item(name) || !items.insert(name).second) return "未知的迁移项 " + name;
  }
  std::set<std::string> placed;
  for (const auto& name : journal.placed) {
    if (!items.contains(name) || !placed.insert(name).second) return "未知的已放入项 " + name;
  }
  for (const fs::path* root : {&journal.source, &journal.target}) {
    if (auto refused = checked_data_root(root->string()); !refused) return refused.error();
  }
  if (same_folder(journal.source, journal.target) ||
      lies_below(journal.source.lexically_normal(), journal.target.lexically_normal()) ||
      lies_below(journal.target.lexically_normal(), journal.source.lexically_normal())) {
    return "源目录与目标目录重叠";
  }
  // Every root a move started from was held by the root lease, whose lock file stays.
  struct stat st;
  const fs::path lease = journal.source / lock_file_name(kRootLeaseName);
  if (::lstat(lease.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return "源目录 " + path_text(journal.source) + " 不是本程序用过的数据目录";
  }
  if (finishing) {
    // The old root goes only once the target is the root recorded, and never while in use.
    const fs::path recorded = journal.record ? fs::path(*journal.record) : default_root_dir();
    if (!same_path(journal.target, recorded)) return "目标目录不是已记录的数据目录";
    if (same_folder(journal.source, in_use)) {
      return "源目录 " + path_text(journal.source) + " 正被用作数据目录";
    }
    return std::nullopt;
  }
  // A rollback removes what the move placed beside its staging folder: without that folder,
  // nothing there is known to be the move's.
  if (!entry_is_dir(move_staging_dir(journal.target)) &&
      std::any_of(journal.placed.begin(), journal.placed.end(),
                  [&](const std::string& name) { return entry_exists(journal.target / name); })) {
    return "目标目录中没有迁移暂存目录";
  }
  return std::nullopt;
}

}  // namespace

fs::path move_staging_dir(const fs::path& target) {
  return target / kMoveStagingName;
}

Status write_move_journal(const MoveJournal& journal) {
  Json j = Json::object();
  j["source"] = path_text(journal.source);
  j["target"] = path_text(journal.target);
  j["record"] = journal.record ? Json(*journal.record) : Json(nullptr);
  j["items"] = journal.items;
  j["placed"] = journal.placed;
  j["complete"] = journal.complete;
  if (auto written = write_file_atomic(journal_path(), to_pretty(j)); !written) {
    return fail("write " + path_text(journal_path()) + " failed: " + written.error());
  }
  return {};
}

void remove_move_journal() {
  std::error_code ec;
  fs::remove(journal_path(), ec);
}

Status refuse_staging_holding_a_root(const fs::path& target) {
  const fs::path staging = move_staging_dir(target);
  struct stat st;
  if (::lstat(staging.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
      is_or_holds_a_known_root(st.st_dev, st.st_ino)) {
    return fail("目标目录中的迁移暂存目录 " + path_text(staging) +
                " 含有数据目录，迁移会删除它，已拒绝迁移，未做任何更改。");
  }
  return {};
}

Status remove_root_entries(const fs::path& folder, const std::vector<std::string>& names) {
  // The root's own place may be a link (a root on another disk); nothing below it is followed.
  auto held = open_dir(folder, Links::Follow);
  if (!held) {
    // a folder that is not there holds nothing to remove
    if (!entry_exists(folder)) return {};
    std::cerr << "cleanup " << path_text(folder) << ": " << held.error() << "\n";
    return fail(path_text(folder) + ": " + held.error());
  }
  std::string failures;
  auto failed = [&](const std::string& name, const std::string& why) {
    std::cerr << "cleanup " << path_text(folder / name) << ": " << why << "\n";
    failures += (failures.empty() ? "" : "; ") + path_text(folder / name) + ": " + why;
  };
  for (const auto& name : names) {
    if (entry_holds_a_known_root(held->get(), name.c_str())) {
      failed(name, "holds a data root in use, kept");
    } else if (auto removed = remove_tree_below(held->get(), name.c_str()); !removed) {
      failed(name, removed.error());
    }
  }
  if (!failures.empty()) return fail(failures);
  return {};
}

Status settle_unfinished_move(const RootConfig& recorded, const fs::path& in_use) {
  ZV_TRY(found, read_move_journal());
  if (!found) return {};
  const MoveJournal& journal = *found;
  const bool finishing = journal.complete && same_record(recorded.custom_root, journal.record);
  if (!finishing && same_folder(in_use, journal.target)) {
    // The target is the root in use after all (set by ZELMORVIN_ROOT): nothing is taken back.
    return fail("上次迁移到 " + path_text(journal.target) +
                " 未完成，而该目录正被用作数据目录，无法自动撤销。请检查该目录后再迁移。");
  }
  if (auto why = distrust(journal, finishing, in_use)) {
    std::cerr << "move journal " << path_text(journal_path()) << " left alone: " << *why << "\n";
    return fail(untrusted(*why));
  }
  if (finishing) {
    // Recorded: the target holds every item whole and is the root; the old copies go, each only
    // where the target holds it.
    std::cerr << "finishing the move of " << path_text(journal.source) << " to "
              << path_text(journal.target) << "\n";
    std::vector<std::string> held;
    std::copy_if(journal.items.begin(), journal.items.end(), std::back_inserter(held),
                 [&](const std::string& name) { return entry_exists(journal.target / name); });
    // What cannot be removed is a spare copy, reported on standard error; the move stands.
    (void)remove_root_entries(journal.source, held);
    (void)remove_root_entries(journal.target, {kMoveStagingName});
    remove_move_journal();
    return {};
  }
  // Not recorded: the old root still holds everything; what the move put into the target goes.
  std::cerr << "rolling back the unfinished move of " << path_text(journal.source) << " to "
            << path_text(journal.target) << "\n";
  if (auto removed = remove_root_entries(journal.target, journal.placed); !removed) {
    // Kept, so that no later move adopts what stayed in the target.
    return fail("上次未完成的迁移未能撤销，迁移记录已保留，数据仍在原数据目录 " +
                path_text(journal.source) + "。请检查目标目录后重试: " + removed.error());
  }
  // The journal goes before the staging folder: a staging folder no journal names is a
  // leftover the next move into that target removes.
  remove_move_journal();
  (void)remove_root_entries(journal.target, {kMoveStagingName});
  return {};
}

}  // namespace zv::data
