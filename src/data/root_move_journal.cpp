#include "data/root_move_journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <iostream>
#include <set>

#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/birth_time.hpp"
#include "data/contained_path.hpp"
#include "data/file_helpers.hpp"
#include "data/file_io.hpp"
#include "data/file_pieces.hpp"
#include "data/known_roots.hpp"
#include "data/open_below.hpp"
#include "data/output_path.hpp"
#include "data/path_checks.hpp"
#include "data/strict_json.hpp"
#include "data/temp_file.hpp"
#include "data/tree_walk.hpp"

namespace zv::data {

namespace {

fs::path journal_path() {
  return default_root_dir() / kMoveJournalName;
}

fs::path entries_path() {
  return default_root_dir() / kMoveEntriesName;
}

// Lines of the entries file: two per entry of a move at most, each short.
constexpr uint64_t kMaxEntryLines =
    2 * ((kMovedDirNames.size() + kMovedFileNames.size()) * kWalkEntryBudget) + 1;
constexpr uint64_t kMaxEntryLine = 96;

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

Json id_json(const FileId& id) {
  Json j{{"dev", id.dev}, {"ino", id.ino}};
  if (id.born_ns) j["born"] = *id.born_ns;
  return j;
}

Result<FileId> parse_id(const Json& j) {
  const bool born = j.is_object() && j.contains("born");
  if (!j.is_object() || j.size() != (born ? 3u : 2u) ||
      !j.value("dev", Json()).is_number_unsigned() ||
      !j.value("ino", Json()).is_number_unsigned() || (born && !j["born"].is_number_integer())) {
    return fail("unexpected identity");
  }
  FileId id{j["dev"].get<uint64_t>(), j["ino"].get<uint64_t>(), std::nullopt};
  if (born) id.born_ns = j["born"].get<int64_t>();
  return id;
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
  journal.identified = j.contains("staging");
  if (journal.identified) {
    if (!j["staging"].is_null()) {
      ZV_TRY(staging, parse_id(j["staging"]));
      journal.staging = staging;
    }
    ZV_TRY(copied, parse_ids(j.value("copied", Json())));
    ZV_TRY(made, parse_ids(j.value("made", Json())));
    journal.copied = std::move(copied);
    journal.made = std::move(made);
  }
  return journal;
}

// What the move of `journal` wrote beside it: none when it is not there, cannot be read, or is
// another move's (its first line names the staging folder).
std::optional<MoveEntries> read_move_entries(const MoveJournal& journal) {
  if (!journal.staging) return std::nullopt;
  auto fd = open_regular_file(entries_path(), O_RDONLY, Links::Refuse);
  struct stat st;
  if (!fd || ::fstat(fd->get(), &st) != 0 ||
      static_cast<uint64_t>(st.st_size) > kMaxEntryLines * kMaxEntryLine) {
    return std::nullopt;
  }
  const std::string header = "staging " + std::to_string(journal.staging->dev) + " " +
                             std::to_string(journal.staging->ino);
  MoveEntries entries;
  FilePieces pieces(fd->get(), static_cast<uint64_t>(st.st_size));
  std::string carried;
  bool first = true;
  for (;;) {
    auto piece = pieces.next();
    if (!piece) return std::nullopt;
    if (piece->empty()) break;
    carried.append(piece->data(), piece->size());
    size_t start = 0;
    for (size_t end; (end = carried.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string_view line(carried.data() + start, end - start);
      if (first ? line != header : !entries.add_line(line)) return std::nullopt;
      first = false;
    }
    carried.erase(0, start);
    if (carried.size() > kMaxEntryLine) return std::nullopt;
  }
  if (first || !carried.empty()) return std::nullopt;
  entries.seal();
  return entries;
}

Result<std::optional<MoveJournal>> read_move_journal() {
  auto text = read_file_if_present(journal_path(), {.max_bytes = kSmallFileCap});
  if (!text) return fail(unreadable(text.error()));
  if (!*text) return std::optional<MoveJournal>();
  auto j = parse_json_strict(**text);
  if (!j) return fail(unreadable(j.error()));
  auto journal = parse_journal(*j);
  if (!journal) return fail(unreadable(journal.error()));
  journal->entries = read_move_entries(*journal);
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
    return "源目录 " + path_text(journal.source) + " 不是本程序用过的数据目录";
  }
  if (finishing) {
    // The old root goes only once the target is the root recorded, and never while in use.
    const fs::path recorded = journal.record ? fs::path(*journal.record) : default_root_dir();
    if (!same_path(journal.target, recorded)) return "目标目录不是已记录的数据目录";
    if (same_folder(journal.source, in_use)) {
      return "源目录 " + path_text(journal.source) + " 正被用作数据目录";
    }
  } else if (same_folder(journal.target, in_use)) {
    // Set by ZELMORVIN_ROOT: what was placed there is in use.
    return "目标目录 " + path_text(journal.target) + " 正被用作数据目录";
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

// What may go below an item: entries as `is_own` knows them, or, when the journal could not
// say (what it wrote beside it is missing), nothing.
EntryJudge own_below(const std::optional<MoveEntries>& entries,
                     bool (MoveEntries::*is_own)(const EntryStatus&) const, std::string why) {
  return [&entries, is_own, why = std::move(why)](const EntryStatus& e) -> Status {
    if (entries && ((*entries).*is_own)(e)) return {};
    return fail(entries ? why : "迁移记录无法证明它属于该迁移，已保留");
  };
}

// What becomes of the rest of an item that stays only for what lies below it that is not the
// move's (or, a file, for a change to it since): set aside under another name (set_aside), so no
// later move adopts it, or left in place.
struct Remnant {
  const char* what = nullptr;  // what such a rest is, for the answer; none: left in place
  // Also when part of it is what the system would not remove: the journal ends all the same,
  // so no later settling tries again.
  bool even_failed = false;
};

// Whether what stays of an item is a remnant: the item is the move's own and stays only for what
// lies below it that is not (or, `even_failed`, that the system would not remove), none of it a
// data root or on another mount.
bool is_remnant(const Removal& removal, bool even_failed) {
  return !removal.kept.empty() && std::ranges::none_of(removal.kept, [&](const KeptEntry& kept) {
    return kept.path.empty() || kept.anchored || (kept.failed && !even_failed);
  });
}

// The names a remnant of the item `item` may be set aside under: no item's, so no move takes it
// for the data of its root, and no clean-up of the program's removes it.
std::string aside_name(const std::string& item, int n) {
  return item + ".kept-after-move" + (n > 1 ? "-" + std::to_string(n) : std::string());
}
constexpr int kAsideNames = 100;

// Sets what stays of the move's item `name` of the open folder `dir_fd` (the root `folder`) aside,
// while it is still the entry `id`, under a name no move adopts, and says so with `what` (what
// the item is); none when it stays in its place: another in its place is left unsaid, a failure
// to set it aside is answered.
std::optional<fs::path> set_aside(int dir_fd, const fs::path& folder, const std::string& name,
                                  const FileId& id, const std::string& what, MoveReport& report) {
  const fs::path path = folder / name;
  auto stays = [&](const std::string& error) -> std::optional<fs::path> {
    std::cerr << "set aside " << path_text(path) << ": " << error << "\n";
    report.kept.push_back({path_text(path), what + "，未能改名（" + error + "），已保留", true});
    return std::nullopt;
  };
  for (int n = 1; n <= kAsideNames; ++n) {
    // Only the item judged goes aside: another swapped into its place is left as it is.
    struct stat st;
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !only_entry(id.dev, id.ino, "", id.born_ns)({st, birth_time_ns(dir_fd, name.c_str())})) {
      return std::nullopt;
    }
    const std::string aside = aside_name(name, n);
    if (::renameat2(dir_fd, name.c_str(), dir_fd, aside.c_str(), RENAME_NOREPLACE) == 0) {
      report.kept.push_back({path_text(folder / aside), "原为 " + path_text(path) + "：" + what +
                                                            "，已改名保留，不会作为数据使用"});
      return folder / aside;
    }
    if (errno != EEXIST) return stays(os_error_text(errno));
  }
  return stays("已有同名内容");
}

// Removes the entries of the root `folder` named with the identity each must still have when
// it is opened right before its removal, below the folder held open and never through a link,
// and below them what `rules` lets go, the rest of an entry as `remnant` says. What stays is
// printed, and answered.
MoveReport remove_own_entries(const fs::path& folder,
                              const std::vector<std::pair<std::string, FileId>>& entries,
                              const RemoveRules& rules, const Remnant& remnant = {}) {
  MoveReport report;
  // The root's own place may be a link (a root on another disk); nothing below it is followed.
  auto held = open_dir(folder, Links::Follow);
  if (!held) {
    // a folder that is not there holds nothing to remove
    if (entry_exists(folder)) {
      std::cerr << "cleanup " << path_text(folder) << ": " << held.error() << "\n";
      report.kept.push_back({path_text(folder), held.error(), true});
    }
    return report;
  }
  for (const auto& [name, id] : entries) {
    RemoveRules own = rules;
    // An item that is a file is judged as what lies below a folder item is: one changed in
    // place since (the same inode) is no longer the move's copy, and is the rest set aside.
    bool changed = false;
    own.judge = [&changed, below = rules.below,
                 same = only_entry(id.dev, id.ino, "已不是迁移所记录的那一项，已保留", id.born_ns)](
                    const EntryStatus& e) -> Status {
      ZV_CHECK(same(e));
      if (!below || S_ISDIR(e.st.st_mode)) return {};
      Status own_file = below(e);
      changed = !own_file;
      return own_file;
    };
    Removal removal = remove_below(held->get(), name, own);
    fs::path path = folder / name;
    if (removal.removed()) report.removed.push_back(path_text(path));
    if (remnant.what && (changed || is_remnant(removal, remnant.even_failed))) {
      if (auto aside = set_aside(held->get(), folder, name, id, remnant.what, report)) {
        path = *aside;
      }
    }
    for (const auto& kept : removal.kept) {
      const std::string shown = path_text(kept.path.empty() ? path : path / kept.path);
      std::cerr << "cleanup " << shown << ": " << kept.why << "\n";
      report.kept.push_back({shown, kept.why, kept.failed});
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
// make a folder anew). The others, whose copy is gone from the target, go into `orphans`.
std::vector<std::pair<std::string, FileId>> placed_old_items(
    const MoveJournal& journal, std::vector<std::pair<std::string, FileId>>& orphans) {
  std::vector<std::pair<std::string, FileId>> placed;
  for (const auto& [name, id] : identified(journal.items, journal.copied)) {
    auto old = entry_status(journal.source, name);
    if (!old || !*old) continue;
    auto copy = entry_status(journal.target, name);
    const bool has_copy =
        copy && *copy && ((*copy)->st_mode & S_IFMT) == ((*old)->st_mode & S_IFMT);
    (has_copy ? placed : orphans).emplace_back(name, id);
  }
  return placed;
}

// An old item whose copy is gone from the target stays, set aside while it is what the move
// copied (an old copy is no data of the root it lies in), else in its place; either is said.
MoveReport keep_orphans(const MoveJournal& journal,
                        const std::vector<std::pair<std::string, FileId>>& orphans) {
  MoveReport report;
  if (orphans.empty()) return report;
  const std::string what = "目标目录 " + path_text(journal.target) + " 中已没有它的副本";
  auto source = open_dir(journal.source, Links::Follow);
  for (const auto& [name, id] : orphans) {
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

Result<std::optional<MoveJournal>> pending_move_journal() {
  return read_move_journal();
}

FileId file_id(const struct stat& st, std::optional<int64_t> born_ns) {
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), born_ns};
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
  j["staging"] = journal.staging ? id_json(*journal.staging) : Json(nullptr);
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

void remove_move_journal() {
  std::error_code ec;
  fs::remove(journal_path(), ec);
  fs::remove(entries_path(), ec);
}

MoveEntries::Entry MoveEntries::entry_of(const struct stat& st, std::optional<int64_t> born_ns) {
  Entry e{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), std::nullopt,
          born_ns};
  if (!S_ISDIR(st.st_mode))
    e.ctime_ns = int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
  return e;
}

void MoveEntries::seal() {
  for (auto* entries : {&copied_, &made_}) {
    std::sort(entries->begin(), entries->end(),
              [](const Entry& a, const Entry& b) { return a.key() < b.key(); });
  }
}

bool MoveEntries::holds(const std::vector<Entry>& entries, const EntryStatus& status) {
  const Entry e = entry_of(status.st, status.born_ns);
  auto it = std::lower_bound(entries.begin(), entries.end(), e,
                             [](const Entry& a, const Entry& b) { return a.key() < b.key(); });
  // A folder is the one made whatever was added to it since; anything else only as it was. One
  // made anew on a freed inode number is born later.
  return it != entries.end() && it->key() == e.key() && it->ctime_ns == e.ctime_ns &&
         (!it->born_ns || !e.born_ns || it->born_ns == e.born_ns);
}

std::string MoveEntries::text() const {
  std::string out;
  for (const auto& [set, entries] : {std::pair{'c', &copied_}, std::pair{'m', &made_}}) {
    for (const Entry& e : *entries) {
      out += set;
      out += " " + std::to_string(e.dev) + " " + std::to_string(e.ino) + " " +
             (e.ctime_ns ? std::to_string(*e.ctime_ns) : std::string("-")) +
             (e.born_ns ? " " + std::to_string(*e.born_ns) : std::string()) + "\n";
    }
  }
  return out;
}

Status MoveEntries::add_line(std::string_view line) {
  auto number = [&](auto& out) {
    const size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && end == word.data() + word.size() && !word.empty();
  };
  if (line.size() < 2 || (line[0] != 'c' && line[0] != 'm') || line[1] != ' ') {
    return fail("unexpected line");
  }
  std::vector<Entry>& entries = line[0] == 'c' ? copied_ : made_;
  line.remove_prefix(2);
  Entry e;
  if (!number(e.dev) || !number(e.ino)) return fail("unexpected line");
  if (line == "-" || line.starts_with("- ")) {
    line.remove_prefix(std::min<size_t>(line.size(), 2));
  } else {
    int64_t ctime = 0;
    if (!number(ctime)) return fail("unexpected line");
    e.ctime_ns = ctime;
  }
  if (!line.empty()) {
    int64_t born = 0;
    if (!number(born) || !line.empty()) return fail("unexpected line");
    e.born_ns = born;
  }
  entries.push_back(e);
  return {};
}

Status write_move_entries(const MoveJournal& journal) {
  if (!journal.staging || !journal.entries) return fail("nothing to write");
  const std::string text = "staging " + std::to_string(journal.staging->dev) + " " +
                           std::to_string(journal.staging->ino) + "\n" + journal.entries->text();
  if (auto written = write_file_atomic(entries_path(), text); !written) {
    return fail("write " + path_text(entries_path()) + " failed: " + written.error());
  }
  return {};
}

void MoveReport::add(MoveReport other) {
  removed.insert(removed.end(), other.removed.begin(), other.removed.end());
  kept.insert(kept.end(), other.kept.begin(), other.kept.end());
}

bool MoveReport::failed() const {
  return std::any_of(kept.begin(), kept.end(), [](const KeptEntry& k) { return k.failed; });
}

std::string MoveReport::kept_text() const {
  std::string text;
  for (const auto& entry : kept) {
    text += (text.empty() ? "" : "; ") + entry.path + ": " + entry.why;
  }
  return text;
}

MoveReport finish_move(const MoveJournal& journal) {
  std::vector<std::pair<std::string, FileId>> orphans;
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
  MoveReport report =
      remove_own_entries(journal.target, identified(journal.placed, journal.made),
                         {.below = own_below(journal.entries, &MoveEntries::made,
                                             "不是该迁移所建（迁移之后才放入或改动过），已保留"),
                          .own_copy = true},
                         // What the system would not remove stays with its journal, to be tried
                         // again before any move adopts it.
                         {.what = "未完成的迁移放入的副本，其中还有不是该迁移所建的内容"});
  report.add(remove_staging(journal));
  if (!report.failed()) remove_move_journal();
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
  if (auto why = distrust(journal, finishing, in_use)) {
    // Nothing it names is removed for it, and it asks nothing more of the next move.
    std::cerr << "move journal " << path_text(journal_path()) << " ended unproven: " << *why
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
      return fail("上次迁移到 " + path_text(journal.target) +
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
    return fail("上次未完成的迁移未能撤销，迁移记录 " + path_text(journal_path()) +
                " 已保留，数据仍在原数据目录 " + path_text(journal.source) +
                "。请检查目标目录后重试: " + taken_back.kept_text());
  }
  return taken_back;
}

bool move_pending() {
  return entry_exists(journal_path());
}

Result<MoveReport> settle_pending_move(const fs::path& in_use) {
  if (!move_pending()) return MoveReport{};
  ZV_TRY(recorded, load_root_config());
  return settle_unfinished_move(recorded, in_use);
}

std::string settled_note(const MoveReport& report) {
  if (report.kept.empty()) return "";
  return " (上次数据目录迁移留下的以下内容已保留: " + report.kept_text() + ")";
}

}  // namespace zv::data
