/*
 * Reads and writes the two records of a move of the data root that lie in the default root: the
 * journal, as strict JSON, and the entries file beside it, as plain lines. The journal is written
 * atomically with every field present and read back with each field's type checked; any flaw makes
 * the read fail with a message for the user. The entries file starts with a line naming the
 * staging folder's device and inode, so it counts only for the journal whose staging folder
 * matches; a missing, oversized, foreign or malformed file yields none rather than an error.
 * MoveEntries gathers entries unordered, and seal sorts them so that copied and made can
 * binary-search; seal must run after the last add and before any look-up.
 */
#include "data/root_move/journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "data/file_helpers.hpp"
#include "data/file_io.hpp"
#include "data/file_pieces.hpp"
#include "data/owned_places.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"
#include "data/strict_json.hpp"
#include "data/tree_walk.hpp"

namespace zv::data {

namespace {

fs::path entries_path() {
  return default_root_dir() / kMoveEntriesName;
}

// Lines of the entries file: two per entry of a move at most, each short.
constexpr uint64_t kMaxEntryLines =
    2 * ((kMovedDirNames.size() + kMovedFileNames.size()) * kWalkEntryBudget) + 1;
// Longest entry line: "c " plus four numbers of at most 20 characters each, with spaces between
// them, is 85 characters. The header line is shorter. With kMaxEntryLines this bounds the size of
// the file that is read.
constexpr uint64_t kMaxEntryLine = 96;

// Every failure to read the journal ends in this message for the user, which names the journal's
// path and the cause.
std::string unreadable(const std::string& why) {
  return "上次数据目录迁移的记录 " + quoted_path(move_journal_path()) +
         " 无法读取，未做任何更改: " + why;
}

// "born" is written only when known, so a stored identity has exactly two or three keys, which is
// what parse_id demands.
Json id_json(const FileId& id) {
  Json j{{"dev", id.dev}, {"ino", id.ino}};
  if (id.born_ns) j["born"] = *id.born_ns;
  return j;
}

// Any extra key fails: {"dev":1,"ino":2,"x":3} has no "born", so it must have 2 keys; it has 3 and
// is refused. dev and ino must be unsigned; born may be negative.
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

Json written_json(const WrittenFile& w) {
  return Json{{"size", w.size}, {"mtime", w.mtime_ns}, {"crc32", w.crc32}};
}

// A missing "written" reads as an empty map. A crc32 above UINT32_MAX is refused, so the narrowing
// cast below keeps the value whole.
Result<std::map<std::string, WrittenFile>> parse_written(const Json& j) {
  std::map<std::string, WrittenFile> out;
  if (j.is_null()) return out;
  if (!j.is_object()) return fail("expected written files by name");
  for (const auto& [name, w] : j.items()) {
    if (!w.is_object() || w.size() != 3 || !w.value("size", Json()).is_number_unsigned() ||
        !w.value("mtime", Json()).is_number_integer() ||
        !w.value("crc32", Json()).is_number_unsigned() || w["crc32"].get<uint64_t>() > UINT32_MAX) {
      return fail("unexpected written file");
    }
    out.emplace(name, WrittenFile{w["size"].get<uint64_t>(), w["mtime"].get<int64_t>(),
                                  static_cast<uint32_t>(w["crc32"].get<uint64_t>())});
  }
  return out;
}

// Each folder is an identity plus "path". "path" is erased from a copy so that parse_id sees only
// the identity's keys. The list's order is kept, with the target first.
Result<std::vector<std::pair<fs::path, FileId>>> parse_made_folders(const Json& j) {
  std::vector<std::pair<fs::path, FileId>> out;
  if (j.is_null()) return out;
  if (!j.is_array()) return fail("expected a list of folders");
  for (const Json& folder : j) {
    if (!folder.is_object() || !folder.value("path", Json()).is_string()) {
      return fail("unexpected folder");
    }
    Json id = folder;
    id.erase("path");
    ZV_TRY(parsed, parse_id(id));
    out.emplace_back(folder["path"].get<std::string>(), parsed);
  }
  return out;
}

// Unlike the other parsers, this one does not accept null. In an identified journal, a missing
// "copied" or "made" fails the read.
Result<std::map<std::string, FileId>> parse_ids(const Json& j) {
  if (!j.is_object()) return fail("expected identities by name");
  std::map<std::string, FileId> out;
  for (const auto& [name, id] : j.items()) {
    ZV_TRY(parsed, parse_id(id));
    out.emplace(name, parsed);
  }
  return out;
}

// "items", "placed" and "complete" are required; "record" absent or null means the default root.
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
    // A null staging is a journal written before the staging folder was made. write_move_journal
    // always writes the key, so every journal it writes reads back as identified.
    if (!j["staging"].is_null()) {
      ZV_TRY(staging, parse_id(j["staging"]));
      journal.staging = staging;
    }
    ZV_TRY(copied, parse_ids(j.value("copied", Json())));
    ZV_TRY(made, parse_ids(j.value("made", Json())));
    ZV_TRY(written, parse_written(j.value("written", Json())));
    ZV_TRY(made_folders, parse_made_folders(j.value("made_folders", Json())));
    journal.made_folders = std::move(made_folders);
    journal.copied = std::move(copied);
    journal.made = std::move(made);
    journal.written = std::move(written);
  }
  return journal;
}

// What the move of `journal` wrote beside it: none when it is not there, cannot be read, or is
// another move's (its first line names the staging folder).
std::optional<MoveEntries> read_move_entries(const MoveJournal& journal) {
  // Without the staging identity there is no header to match, so no file can be taken as this
  // move's.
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
  // The file is read in pieces. `carried` keeps the unfinished tail of a line from one piece to
  // the next.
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
      // The first line must equal the header exactly. Every later line must parse, or the whole
      // file is dropped.
      if (first ? line != header : !entries.add_line(line)) return std::nullopt;
      first = false;
    }
    carried.erase(0, start);
    // An unfinished tail longer than any valid line means the file is not one this code wrote.
    if (carried.size() > kMaxEntryLine) return std::nullopt;
  }
  // An empty file, or a last line without its newline, yields none.
  if (first || !carried.empty()) return std::nullopt;
  // Sorted here, so the entries that are handed back are ready for look-ups.
  entries.seal();
  return entries;
}

// A missing journal is no move (an empty optional), not an error. The entries file is read only
// after the journal parses, and a failure there leaves `entries` empty without failing the read.
Result<std::optional<MoveJournal>> read_move_journal() {
  auto text = read_file_if_present(move_journal_path(), {.max_bytes = kSmallFileCap});
  if (!text) return fail(unreadable(text.error()));
  if (!*text) return std::optional<MoveJournal>();
  auto j = parse_json_strict(**text);
  if (!j) return fail(unreadable(j.error()));
  auto journal = parse_journal(*j);
  if (!journal) return fail(unreadable(journal.error()));
  journal->entries = read_move_entries(*journal);
  return std::optional<MoveJournal>(std::move(*journal));
}

}  // namespace

fs::path move_journal_path() {
  return default_root_dir() / kMoveJournalName;
}

Result<std::optional<MoveJournal>> pending_move_journal() {
  return read_move_journal();
}

FileId file_id(const struct stat& st, std::optional<int64_t> born_ns) {
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), born_ns};
}

fs::path move_staging_dir(const fs::path& target) {
  return target / kMoveStagingName;
}

// Empty maps and lists are still written, so the reader's checks on "copied" and "made" always
// pass for a journal written here.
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
  j["written"] = Json::object();
  for (const auto& [name, w] : journal.written) j["written"][name] = written_json(w);
  j["made_folders"] = Json::array();
  for (const auto& [folder, id] : journal.made_folders) {
    Json made = id_json(id);
    made["path"] = path_text(folder);
    j["made_folders"].push_back(std::move(made));
  }
  // The write is atomic, so a process ended during it leaves the previous journal or the new one,
  // never a mix.
  if (auto written = write_file_atomic(move_journal_path(), to_pretty(j)); !written) {
    return fail("write " + quoted_path(move_journal_path()) + " failed: " + written.error());
  }
  return {};
}

// Errors are ignored, so a missing file is not a failure. The journal goes before the entries
// file.
void remove_move_journal() {
  std::error_code ec;
  fs::remove(move_journal_path(), ec);
  fs::remove(entries_path(), ec);
}

// The change time is kept only for what is not a folder, as seconds times 1e9 plus nanoseconds: 5
// s and 7 ns give 5000000007.
MoveEntries::Entry MoveEntries::entry_of(const struct stat& st, std::optional<int64_t> born_ns) {
  Entry e{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), std::nullopt,
          born_ns};
  if (!S_ISDIR(st.st_mode))
    e.ctime_ns = int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
  return e;
}

// Duplicates are kept; holds finds the first entry with the key.
void MoveEntries::seal() {
  for (auto* entries : {&copied_, &made_}) {
    std::sort(entries->begin(), entries->end(),
              [](const Entry& a, const Entry& b) { return a.key() < b.key(); });
  }
}

// Needs sealed entries, since lower_bound assumes order by (dev, ino). Change times must agree,
// and for two folders both are none. Birth times are compared only when both are known.
bool MoveEntries::holds(const std::vector<Entry>& entries, const EntryStatus& status) {
  const Entry e = entry_of(status.st, status.born_ns);
  auto it = std::lower_bound(entries.begin(), entries.end(), e,
                             [](const Entry& a, const Entry& b) { return a.key() < b.key(); });
  // A folder is the one made whatever was added to it since; anything else only as it was. One
  // made anew on a freed inode number is born later.
  return it != entries.end() && it->key() == e.key() && it->ctime_ns == e.ctime_ns &&
         (!it->born_ns || !e.born_ns || it->born_ns == e.born_ns);
}

// Copied entries come first, then made ones. A folder reads "c 3 9 -", and a file with a known
// birth time reads "m 3 9 5000000007 42".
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

// `number` takes the next word up to a space and fails unless the whole word parses and is not
// empty. dev and ino are unsigned, so a "-" there is refused.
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
  // "-" marks a folder and may be followed by a birth time. For "c 3 9 -", one character is
  // removed, nothing is left, and no birth time is set.
  if (line == "-" || line.starts_with("- ")) {
    line.remove_prefix(std::min<size_t>(line.size(), 2));
  } else {
    int64_t ctime = 0;
    if (!number(ctime)) return fail("unexpected line");
    e.ctime_ns = ctime;
  }
  // Anything after the birth time fails the line.
  if (!line.empty()) {
    int64_t born = 0;
    if (!number(born) || !line.empty()) return fail("unexpected line");
    e.born_ns = born;
  }
  entries.push_back(e);
  return {};
}

// Both the staging identity and the entries are needed, since the header ties the file to the
// staging folder.
Status write_move_entries(const MoveJournal& journal) {
  if (!journal.staging || !journal.entries) return fail("nothing to write");
  const std::string text = "staging " + std::to_string(journal.staging->dev) + " " +
                           std::to_string(journal.staging->ino) + "\n" + journal.entries->text();
  if (auto written = write_file_atomic(entries_path(), text); !written) {
    return fail("write " + quoted_path(entries_path()) + " failed: " + written.error());
  }
  return {};
}

// Only checks that the journal exists; whether it can be read is left to pending_move_journal.
bool move_pending() {
  return entry_exists(move_journal_path());
}

}  // namespace zv::data
