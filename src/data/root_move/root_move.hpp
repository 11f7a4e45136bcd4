#pragma once
// The move of the data root, for everything outside this folder:
// - the check of a target (preflight.hpp) and the move itself (move.hpp), which share one
//   judgement of a target (move_target.hpp);
// - the settling of a move that ended part way, which every start, change of the root, reset
//   and clean-up does first (settle.hpp), with what it did (move_report.hpp);
// - the journal a move leaves while it runs (journal.hpp).
// The other headers here are the move's inner parts: its tree copy and the removal of what it
// made by identity. The one remover they use lies beside this folder (remover.hpp).

#include "data/root_move/journal.hpp"
#include "data/root_move/move.hpp"
#include "data/root_move/move_report.hpp"
#include "data/root_move/preflight.hpp"
#include "data/root_move/settle.hpp"
