#pragma once
// What makes a move of the data root all or nothing. The items are copied into a staging folder
// inside the target and moved into place only when every one was copied whole; a journal in the
// default root says how far the move got. A move killed part way leaves its journal behind, and
// the next change of the root settles it first: a move that was recorded has its old items
// removed, any other is rolled back (the staging folder and what it placed in the target are
// removed; the old root, which still holds everything, stays the root). So no target is ever
// recorded or adopted while it holds part of the data.
//
// The journal is a file like any other, which an earlier version, a crash or a hand may have
// left. So the move records in it, by identity, what it made and what it copied, and nothing is
// removed for a journal unless each place it names still is what the move recorded: one that
// does not match is reported and kept, and nothing is removed for it. Nothing that is, or holds,
// a data root the program knows is ever removed either (known_roots.hpp).

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"
#include "data/remover.hpp"

namespace zv::data {

namespace fs = std::filesystem;

// A file or folder by identity: its device and inode.
struct FileId {
  uint64_t dev = 0;
  uint64_t ino = 0;
  bool operator==(const FileId&) const = default;
};
FileId file_id(const struct stat& st);

struct MoveJournal {
  fs::path source;
  fs::path target;
  std::optional<std::string> record;  // the custom root recorded at the end (none: the default)
  std::vector<std::string> items;     // every item the move copies
  std::vector<std::string> placed;    // items moved (or about to be moved) into the target
  bool complete = false;              // every item is in place; the record comes next
  // The staging folder as the move made it; none in a journal of an older version, which
  // proves nothing it names.
  std::optional<FileId> staging;
  std::map<std::string, FileId> copied;  // each item of the source, as it was copied
  std::map<std::string, FileId> made;    // each copy as made in the staging folder (and placed)
};

// The folder inside the target that a move copies into before anything is in place.
fs::path move_staging_dir(const fs::path& target);

Status write_move_journal(const MoveJournal& journal);

// What a move, or the settling of one, removed and kept (with why), each by its path.
struct MoveReport {
  std::vector<std::string> removed;
  std::vector<KeptEntry> kept;
  void add(MoveReport other);
  // "path: why" for each kept entry, joined with "; ".
  std::string kept_text() const;
};

// Removes the old items of a recorded move from its source, then its staging folder and the
// journal. What stays (changed since it was copied, holding a known root, or not removable) is
// printed, and answered. An old item whose copy is gone from the target stays too: in
// `unplaced` when given, else in the answer.
MoveReport finish_move(const MoveJournal& journal, std::vector<KeptEntry>* unplaced = nullptr);

// Takes back what a move put into its target: the items it placed and its staging folder; the
// journal goes once they are gone, and stays otherwise, so that no later move adopts what
// stayed. What stays is printed, and answered.
MoveReport take_back_move(const MoveJournal& journal);

// Settles a move that ended part way, before the root is changed again; answers what that
// removed. `recorded` is the configuration as it stands; `in_use` the root in effect. A journal
// that does not prove its move by the identities it recorded is reported, naming its file, and
// kept, and nothing is removed for it.
Result<MoveReport> settle_unfinished_move(const RootConfig& recorded, const fs::path& in_use);

// Refuses while the staging folder of a move into `target` is, or holds, a data root the program
// knows: a move removes that folder whole.
Status refuse_staging_holding_a_root(const fs::path& target);

}  // namespace zv::data
