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

#include <filesystem>

#include "core/result.hpp"
#include "data/paths.hpp"
#include "data/root_move/journal.hpp"
#include "data/root_move/move_report.hpp"

namespace zv::data {

namespace fs = std::filesystem;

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

// Refuses while the staging folder of a move into `target` is, or holds, a data root the program
// knows: a move removes that folder whole.
Status refuse_staging_holding_a_root(const fs::path& target);

}  // namespace zv::data
