#pragma once
// What makes a move of the data root all or nothing. The items are copied into a staging folder
// inside the target and moved into place only when every one was copied whole; a journal in the
// default root says how far the move got. A move killed part way leaves its journal behind, and
// the next change of the root settles it first: a move that was recorded has its old items
// removed, any other is rolled back (the staging folder and what it placed in the target are
// removed; the old root, which still holds everything, stays the root). So no target is ever
// recorded or adopted while it holds part of the data.
//
// The journal is a file like any other: it is acted on only where it names a move this program
// made, and then only on that move's own places. Nothing that is, or holds, a data root the
// program knows is ever removed for it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"

namespace zv::data {

namespace fs = std::filesystem;

struct MoveJournal {
  fs::path source;
  fs::path target;
  std::optional<std::string> record;  // the custom root recorded at the end (none: the default)
  std::vector<std::string> items;     // every item the move copies
  std::vector<std::string> placed;    // items moved (or about to be moved) into the target
  bool complete = false;              // every item is in place; the record comes next
};

// The folder inside the target that a move copies into before anything is in place.
fs::path move_staging_dir(const fs::path& target);

Status write_move_journal(const MoveJournal& journal);
void remove_move_journal();

// Settles a move that ended part way, before the root is changed again. `recorded` is the
// configuration as it stands; `in_use` the root in effect. A journal that does not name a move
// of this program's own places is reported and left as it is, and nothing is removed for it.
Status settle_unfinished_move(const RootConfig& recorded, const fs::path& in_use);

// Refuses while the staging folder of a move into `target` is, or holds, a data root the program
// knows: a move removes that folder whole.
Status refuse_staging_holding_a_root(const fs::path& target);

// Removes the entries `names` of the root `folder` (the old root once the move is recorded, or
// what a rolled-back move placed in the target), each below the folder held open, never through
// a link. An entry that is, or holds, a data root the program knows is kept. Failures are
// printed, and answered together.
Status remove_root_entries(const fs::path& folder, const std::vector<std::string>& names);

}  // namespace zv::data
