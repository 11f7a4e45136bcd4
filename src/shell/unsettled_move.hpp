#pragma once
// The root a move into the data root in use left while that move is not settled yet: it was
// ended once recorded, and its journal still names where it came from. What the old root holds
// until the settling (the old copies of the wrappers and of cli.json) is the move's, not another
// root's registration, so the command-line registration goes by the journal, not by that.

#include <filesystem>
#include <vector>

namespace zv::shell {

// The source the journal of a recorded move into `root` names; none when no move is pending, the
// pending one was not recorded (its settling rolls it back, and `root` is not its root), or its
// journal cannot be read (its settling says so).
std::vector<std::filesystem::path> unsettled_roots_left(const std::filesystem::path& root);

}  // namespace zv::shell
