#pragma once
// The record that makes a move of the data root all or nothing: a journal in the default root
// says how far the move got, and beside it what the move copied and made below its items, by
// identity (settle.hpp says how it is acted on).

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "data/remover.hpp"
#include "data/root_move/written_file.hpp"

namespace zv::data {

namespace fs = std::filesystem;

// A file or folder by identity: its device and inode, and its birth time where the file system
// tells it (see birth_time.hpp).
struct FileId {
  uint64_t dev = 0;
  uint64_t ino = 0;
  std::optional<int64_t> born_ns;
  bool operator==(const FileId&) const = default;
};
FileId file_id(const struct stat& st, std::optional<int64_t> born_ns);

// The entries below a move's items (the items themselves included), by identity and, for
// what is not a folder, by the time of its last change of status: what the move copied from
// its source and what it made in its target.
class MoveEntries {
 public:
  // `born_ns`: its birth time, where the file system tells it.
  void add_copied(const struct stat& st, std::optional<int64_t> born_ns) {
    copied_.push_back(entry_of(st, born_ns));
  }
  void add_made(const struct stat& st, std::optional<int64_t> born_ns) {
    made_.push_back(entry_of(st, born_ns));
  }
  // Orders what was added, for the look-ups.
  void seal();
  bool copied(const EntryStatus& e) const { return holds(copied_, e); }
  bool made(const EntryStatus& e) const { return holds(made_, e); }

  // One line per entry: "c" (copied) or "m" (made), device, inode, the change time in
  // nanoseconds ("-" for a folder), and the birth time where it is known.
  std::string text() const;
  // Reads what `text` wrote, a line at a time; fails on anything else.
  Status add_line(std::string_view line);

 private:
  struct Entry {
    uint64_t dev = 0;
    uint64_t ino = 0;
    std::optional<int64_t> ctime_ns;  // none for a folder
    std::optional<int64_t> born_ns;
    auto key() const { return std::pair(dev, ino); }
  };
  static Entry entry_of(const struct stat& st, std::optional<int64_t> born_ns);
  static bool holds(const std::vector<Entry>& entries, const EntryStatus& e);
  std::vector<Entry> copied_, made_;
};

struct MoveJournal {
  fs::path source;
  fs::path target;
  std::optional<std::string> record;  // the custom root recorded at the end (none: the default)
  std::vector<std::string> items;     // every item the move copies
  std::vector<std::string> placed;    // items moved (or about to be moved) into the target
  bool complete = false;              // every item is in place; the record comes next
  // The journal records identities; one of an older version does not, and proves nothing.
  bool identified = true;
  // The staging folder as the move made it; none before it was made.
  std::optional<FileId> staging;
  std::map<std::string, FileId> copied;  // each item of the source, as it was copied
  std::map<std::string, FileId> made;    // each copy as made in the staging folder (and placed)
  // Each item that is a file as the move wrote it (an older version's journal has none).
  std::map<std::string, WrittenFile> written;
  // The folders the move made on the way to the target, the target first.
  std::vector<std::pair<fs::path, FileId>> made_folders;
  // What was copied and made below the items, once every item was copied (written beside the
  // journal, where it may be large); none before, or when it cannot be read.
  std::optional<MoveEntries> entries;
};

// The folder inside the target that a move copies into before anything is in place.
fs::path move_staging_dir(const fs::path& target);
// Why something of the staging folder's name that is no folder stays: a move makes a folder.
inline constexpr const char* kNotTheStagingFolder = "与迁移暂存目录同名，但不是文件夹，已保留";

// Where the journal lies: in the default root.
fs::path move_journal_path();

Status write_move_journal(const MoveJournal& journal);
// Writes what the journal's move copied and made below its items, beside the journal.
Status write_move_entries(const MoveJournal& journal);
// Removes the journal, and what was written beside it.
void remove_move_journal();

// Whether a move left its journal behind (it ended part way, or is under way now).
bool move_pending();

// The journal a move left behind; none when there is none, an error when it cannot be read.
Result<std::optional<MoveJournal>> pending_move_journal();

}  // namespace zv::data
