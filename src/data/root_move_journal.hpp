#pragma once
// What makes a move of the data root all or nothing. The items are copied into a staging folder
// inside the target and moved into place only when every one was copied whole; a journal in the
// default root says how far the move got. A move killed part way leaves its journal behind, and
// the next start, change of the root, reset or clean-up settles it first: a move that was recorded
// has its old items removed, any other is rolled back (the staging folder and what it placed in
// the target are removed; the old root, which still holds everything, stays the root). So no
// target is ever recorded or adopted while it holds part of the data.
//
// The journal is a file like any other, which an earlier version, a crash or a hand may have
// left. So the move records, by identity, what it made and what it copied: its items, and every
// entry below them (a file also by the time of its last change, so one written since is not the
// one recorded). Settling removes only what proves to be the move's own: anything else in a place
// the journal names (a file the user added to a placed folder, a folder made by hand in an
// item's place, a journal that proves nothing) stays, and is named, and the journal ends all the
// same, so the next move goes on. The rest of one of the move's own folders that stays only for
// such a file is set aside under another name ("workspaces.kept-after-move"): it is no data of
// the root it lies in, and no later move may take it for that root's own. Only what the system
// refused to remove keeps a rollback's journal, to be tried again. Nothing that is, or holds, a
// data root is ever removed or set aside either (remover.hpp).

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
#include "data/owned_places.hpp"
#include "data/paths.hpp"
#include "data/remover.hpp"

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
  // What was copied and made below the items, once every item was copied (written beside the
  // journal, where it may be large); none before, or when it cannot be read.
  std::optional<MoveEntries> entries;
};

// The folder inside the target that a move copies into before anything is in place.
fs::path move_staging_dir(const fs::path& target);
// Why something of the staging folder's name that is no folder stays: a move makes a folder.
inline constexpr const char* kNotTheStagingFolder = "与迁移暂存目录同名，但不是文件夹，已保留";

Status write_move_journal(const MoveJournal& journal);
// Writes what the journal's move copied and made below its items, beside the journal.
Status write_move_entries(const MoveJournal& journal);
// Removes the journal, and what was written beside it.
void remove_move_journal();

// What a move, or the settling of one, removed and kept (with why), each by its path.
struct MoveReport {
  std::vector<std::string> removed;
  std::vector<KeptEntry> kept;
  // The root a recorded move into the root in use left, where this settling finished that move.
  std::optional<fs::path> moved_from;
  void add(MoveReport other);
  // Something stays because the system refused to remove it.
  bool failed() const;
  // "path: why" for each kept entry, joined with "; ".
  std::string kept_text() const;
};

// Removes the old items of a recorded move from its source, then its staging folder and the
// journal. What stays (not what was copied, holding a data root, or not removable) is printed,
// and answered; so is an old item whose copy is gone from the target.
MoveReport finish_move(const MoveJournal& journal);

// Takes back what a move put into its target: the items it placed and its staging folder, as
// far as they are the move's own. The journal ends unless the system refused to remove
// something of the move's, so that no later move adopts that. What stays is printed, and
// answered.
MoveReport take_back_move(const MoveJournal& journal);

// Settles a move that ended part way, before the root is changed again; answers what that
// removed and what it left, and why. `recorded` is the configuration as it stands; `in_use` the
// root in effect. A journal that cannot prove the places it names leaves them as they are and
// names them, and ends. Fails while the system refuses to remove what the move made.
Result<MoveReport> settle_unfinished_move(const RootConfig& recorded, const fs::path& in_use);

// The same for an operation that changes what the root `in_use` holds (a reset, a clean-up),
// holding RootLease::for_root_change: none of a move's old copies then comes back into use.
Result<MoveReport> settle_pending_move(const fs::path& in_use);

// Whether a move left its journal behind (it ended part way, or is under way now).
bool move_pending();

// The journal a move left behind; none when there is none, an error when it cannot be read.
Result<std::optional<MoveJournal>> pending_move_journal();

// What the settling left, for the answer of such an operation: empty when nothing stayed.
std::string settled_note(const MoveReport& report);

// Refuses while the staging folder of a move into `target` is, or holds, a data root the program
// knows: a move removes that folder whole.
Status refuse_staging_holding_a_root(const fs::path& target);

}  // namespace zv::data
