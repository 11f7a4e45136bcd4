#pragma once
// Returning the data root to a fresh installation's state.

#include <cstddef>
#include <functional>
#include <string>

#include "core/result.hpp"
#include "data/root_move/root_move.hpp"

namespace zv::runtime {

// Stops every backend first (through `stop_all`, which answers how many processes it acted on),
// then removes the application's folders and files from the data root; answers what it removed.
// Other files in the data root, and the default root's record of a custom root, stay.
// `settle_records`, when given, runs once the root is held and a move left part way is settled
// (what that settling did is given), before anything else is removed; what it removes of the
// reset's items counts as removed by the reset, and the note it answers ends the answer.
using SettleRecords = std::function<std::string(const data::MoveReport& settled)>;
Result<std::string> factory_reset(const std::function<size_t()>& stop_all,
                                  const SettleRecords& settle_records = {});
Result<std::string> factory_reset();

}  // namespace zv::runtime
