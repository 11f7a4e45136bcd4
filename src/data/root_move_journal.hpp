#pragma once
// What makes a move of the data root all or nothing. The items are copied into a staging folder
// inside the target and moved into place only when every one was copied whole; a journal in the
// default root says how far the move got. A move killed part way leaves its journal behind, and
// the next change of the root settles it first: a move that was recorded has its old items
// removed, any other is rolled back (the staging folder and what it placed in the target are
// removed; the old root, which still holds everything, stays the root). So no target is ever
// recorded or adopted while it holds part of the data.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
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
inline constexpr const char* kMoveStagingName = ".zelmorvin_move_staging";
fs::path move_staging_dir(const fs::path& target);

Status write_move_journal(const MoveJournal& journal);
void remove_move_journal();

// Settles a move that ended part way, before the root is changed again. `recorded` is the
// configuration as it stands; `in_use` the root in effect.
Status settle_unfinished_move(const RootConfig& recorded, const fs::path& in_use);

// Removes the entries `names` of the root `folder` (the old root once the move is recorded, or
// what a rolled-back move placed in the target), each below the folder held open, never through
// a link; failures are printed.
void remove_root_entries(const fs::path& folder, const std::vector<std::string>& names);

}  // namespace zv::data
