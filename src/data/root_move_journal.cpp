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
#include "data/known_roots.hpp"
#include "data/open_below.hpp"
#include "data/output_path.hpp"
#include "data/path_checks.hpp"
#include "data/strict_json.hpp"

namespace zv::data {

namespace {

fs::path journal_path() {
  return default_root_dir() / kMoveJournalName;
}

void remove_move_journal() {
  std::error_code ec;
  fs::remove(journal_path(), ec);
}

std::string unreadable(const std::string& why) {
  return "上次数据目录迁移的记录 " + path_text(journal_path()) + " 无法读取，未做任何更改: " + why;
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

// Names where the user's data is and what a move into the journal's other places would keep,
// and never asks to remove anything: what such a journal names may be old copies or the user's.
std::string unproven(const MoveJournal& journal, const fs::path& in_use, const std::string& why) {
  std::string others;
  for (const fs::path* place : {&journal.source, &journal.target}) {
    if (same_folder(*place, in_use)) continue;
    others += (others.empty() ? "" : "、") + path_text(*place);
  }
  return "上次数据目录迁移的记录 " + path_text(journal_path()) + " 无法证明是本程序所做的迁移（" +
         why + "），已原样保留，未删除任何文件。当前数据在 " + path_text(in_use) +
         " 中，可照常使用。确认无误后可删除该记录再迁移" +
         (others.empty() ? "。"
                         : "，但请迁移到不含迁移项的目录：" + others +
                               " 中已有的同名内容不是当前数据，迁移到那里会保留这些内容而不复制"
                               "当前数据。");
}

Json id_json(const FileId& id) {
  return Json{{"dev", id.dev}, {"ino", id.ino}};
}

Result<FileId> parse_id(const Json& j) {
  if (!j.is_object() || j.size() != 2 || !j.value("dev", Json()).is_number_unsigned() ||
      !j.value("ino", Json()).is_number_unsigned()) {
    return fail("unexpected identity");
  }
  return FileId{j["dev"].get<uint64_t>(), j["ino"].get<uint64_t>()};
}

Result<std::map<std::string, FileId>> parse_ids(const Json& j) {
  if (!j.is_object()) return fail("expected identities by name");
  std::map<std::string, FileId> out;
  for (const auto& [name, id] : j.items()) {
    ZV_TRY(parsed, parse_id(id));
    out.emplace(name, parsed);
  }
  return out;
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
  // An older version recorded no identities: such a journal is read, and proves nothing.
  if (j.contains("staging")) {
    ZV_TRY(staging, parse_id(j["staging"]));
    ZV_TRY(copied, parse_ids(j.value("copied", Json())));
    ZV_TRY(made, parse_ids(j.value("made", Json())));
    journal.staging = staging;
    journal.copied = std::move(copied);
    journal.made = std::move(made);
  }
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
    return fail(path_text(folder / name) + ": " + os_error_text(errno));
  }
  return std::optional<struct stat>(st);
}

// Why the entry `name` of `folder` is there and not what `id` names (an entry that is not there
// is nothing to remove), or none.
std::optional<std::string> differs(const fs::path& folder, const std::string& name,
                                   const FileId& id, const std::string& what) {
  auto found = entry_status(folder, name);
  if (!found) return found.error();
  if (*found && file_id(**found) != id)
    return path_text(folder / name) + " 不是该迁移" + what + "的";
  return std::nullopt;
}

// Why the places `journal` would have removed are not what its move recorded, or none.
// `finishing`: its old items are to be removed from its source, else it is to be rolled back.
std::optional<std::string> unmatched(const MoveJournal& journal, bool finishing) {
  if (!journal.staging) return "记录中没有迁移所建和所复制内容的标识，可能来自旧版本";
  if (auto why = differs(journal.target, kMoveStagingName, *journal.staging, "所建")) return why;
  if (!finishing) {
    for (const auto& name : journal.placed) {
      auto made = journal.made.find(name);
      if (made == journal.made.end()) return "记录中没有 " + name + " 的标识";
      if (auto why = differs(journal.target, name, made->second, "放入")) return why;
    }
    return std::nullopt;
  }
  // An old item goes only while it is what was copied (and the target holds its copy: see
  // placed_old_items).
  for (const auto& name : journal.items) {
    auto copied = journal.copied.find(name);
    auto made = journal.made.find(name);
    if (copied == journal.copied.end() || made == journal.made.end()) {
      return "记录中没有 " + name + " 的标识";
    }
    auto old = entry_status(journal.source, name);
    if (!old) return old.error();
    if (*old && file_id(**old) != copied->second) {
      return path_text(journal.source / name) + " 不是该迁移复制的";
    }
  }
  return std::nullopt;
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
  }
  return unmatched(journal, finishing);
}

// Removes the entries of the root `folder` named with the identity each must still have when
// it is opened right before its removal, below the folder held open and never through a link.
// What stays is printed, and answered.
MoveReport remove_own_entries(const fs::path& folder,
                              const std::vector<std::pair<std::string, FileId>>& entries) {
  MoveReport report;
  // The root's own place may be a link (a root on another disk); nothing below it is followed.
  auto held = open_dir(folder, Links::Follow);
  if (!held) {
    // a folder that is not there holds nothing to remove
    if (entry_exists(folder)) {
      std::cerr << "cleanup " << path_text(folder) << ": " << held.error() << "\n";
      report.kept.push_back({path_text(folder), held.error()});
    }
    return report;
  }
  for (const auto& [name, id] : entries) {
    Removal removal =
        remove_below(held->get(), name,
                     {.judge = only_entry(id.dev, id.ino, "已不是迁移所记录的那一项，已保留")});
    const fs::path path = folder / name;
    if (removal.removed()) report.removed.push_back(path_text(path));
    for (const auto& kept : removal.kept) {
      const std::string shown = path_text(kept.path.empty() ? path : path / kept.path);
      std::cerr << "cleanup " << shown << ": " << kept.why << "\n";
      report.kept.push_back({shown, kept.why});
    }
  }
  return report;
}

// The entries `names` that `ids` records an identity for, with it.
std::vector<std::pair<std::string, FileId>> identified(const std::vector<std::string>& names,
                                                       const std::map<std::string, FileId>& ids) {
  std::vector<std::pair<std::string, FileId>> out;
  for (const auto& name : names) {
    if (auto id = ids.find(name); id != ids.end()) out.emplace_back(name, id->second);
  }
  return out;
}

// The old items of a recorded move to remove: each still what was copied (re-checked at its
// removal) whose place in the target holds an item of its kind, the copy or what the program
// made there since (its writers replace a file by a rename; a clean-up and a new environment
// make a folder anew). An old item whose copy is gone from the target is kept, and said.
std::vector<std::pair<std::string, FileId>> placed_old_items(const MoveJournal& journal,
                                                             MoveReport& report) {
  std::vector<std::pair<std::string, FileId>> placed;
  for (const auto& [name, id] : identified(journal.items, journal.copied)) {
    auto old = entry_status(journal.source, name);
    if (!old || !*old) continue;
    auto copy = entry_status(journal.target, name);
    if (copy && *copy && ((*copy)->st_mode & S_IFMT) == ((*old)->st_mode & S_IFMT)) {
      placed.emplace_back(name, id);
    } else {
      report.kept.push_back(
          {path_text(journal.source / name),
           "目标目录 " + path_text(journal.target) + " 中已没有它的副本，已保留"});
    }
  }
  return placed;
}

// Removes the move's staging folder, as the move made it. Only what of it stays is worth
// saying: it held nothing but the move's own copies.
MoveReport remove_staging(const MoveJournal& journal) {
  if (!journal.staging) return {};
  MoveReport report = remove_own_entries(journal.target, {{kMoveStagingName, *journal.staging}});
  report.removed.clear();
  return report;
}

}  // namespace

FileId file_id(const struct stat& st) {
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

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
  if (journal.staging) j["staging"] = id_json(*journal.staging);
  auto ids = [](const std::map<std::string, FileId>& by_name) {
    Json out = Json::object();
    for (const auto& [name, id] : by_name) out[name] = id_json(id);
    return out;
  };
  j["copied"] = ids(journal.copied);
  j["made"] = ids(journal.made);
  if (auto written = write_file_atomic(journal_path(), to_pretty(j)); !written) {
    return fail("write " + path_text(journal_path()) + " failed: " + written.error());
  }
  return {};
}

void MoveReport::add(MoveReport other) {
  removed.insert(removed.end(), other.removed.begin(), other.removed.end());
  kept.insert(kept.end(), other.kept.begin(), other.kept.end());
}

std::string MoveReport::kept_text() const {
  std::string text;
  for (const auto& entry : kept) {
    text += (text.empty() ? "" : "; ") + entry.path + ": " + entry.why;
  }
  return text;
}

MoveReport finish_move(const MoveJournal& journal, std::vector<KeptEntry>* unplaced) {
  MoveReport left;
  MoveReport report = remove_own_entries(journal.source, placed_old_items(journal, left));
  report.add(remove_staging(journal));
  remove_move_journal();
  if (unplaced) {
    *unplaced = std::move(left.kept);
  } else {
    report.add(std::move(left));
  }
  return report;
}

MoveReport take_back_move(const MoveJournal& journal) {
  MoveReport report = remove_own_entries(journal.target, identified(journal.placed, journal.made));
  report.add(remove_staging(journal));
  if (report.kept.empty()) remove_move_journal();
  return report;
}

Status refuse_staging_holding_a_root(const fs::path& target) {
  const fs::path staging = move_staging_dir(target);
  struct stat st;
  if (::lstat(staging.c_str(), &st) == 0 && !refuse_removing_a_known_root(st)) {
    return fail("目标目录中的迁移暂存目录 " + path_text(staging) +
                " 含有数据目录，迁移会删除它，已拒绝迁移，未做任何更改。");
  }
  return {};
}

Result<MoveReport> settle_unfinished_move(const RootConfig& recorded, const fs::path& in_use) {
  ZV_TRY(found, read_move_journal());
  if (!found) return MoveReport{};
  const MoveJournal& journal = *found;
  const bool finishing = journal.complete && same_record(recorded.custom_root, journal.record);
  if (!finishing && same_folder(in_use, journal.target)) {
    // The target is the root in use after all (set by ZELMORVIN_ROOT): nothing is taken back.
    return fail("上次迁移到 " + path_text(journal.target) +
                " 未完成，而该目录正被用作数据目录，无法自动撤销，迁移记录 " +
                path_text(journal_path()) + " 已保留。请检查该目录后再迁移。");
  }
  if (auto why = distrust(journal, finishing, in_use)) {
    std::cerr << "move journal " << path_text(journal_path()) << " left alone: " << *why << "\n";
    return fail(unproven(journal, in_use, *why));
  }
  if (finishing) {
    // Recorded: the target holds every item whole and is the root; the old copies go.
    std::cerr << "finishing the move of " << path_text(journal.source) << " to "
              << path_text(journal.target) << "\n";
    std::vector<KeptEntry> unplaced;
    MoveReport finished = finish_move(journal, &unplaced);
    if (!finished.kept.empty()) {
      return fail("上次迁移到 " + path_text(journal.target) +
                  " 已完成，以下内容未删除，已保留: " + finished.kept_text());
    }
    // Kept for want of a copy: nothing failed, and the answer says where they stay.
    finished.add({.kept = std::move(unplaced)});
    return finished;
  }
  // Not recorded: the old root still holds everything; what the move put into the target goes.
  std::cerr << "rolling back the unfinished move of " << path_text(journal.source) << " to "
            << path_text(journal.target) << "\n";
  MoveReport taken_back = take_back_move(journal);
  if (!taken_back.kept.empty()) {
    return fail("上次未完成的迁移未能撤销，迁移记录 " + path_text(journal_path()) +
                " 已保留，数据仍在原数据目录 " + path_text(journal.source) +
                "。请检查目标目录后重试: " + taken_back.kept_text());
  }
  return taken_back;
}

}  // namespace zv::data
