#pragma once
// The command-line registration kept true through the operations that change where the data
// root's files are: a move of this root's brings the registration along and makes it again, a
// reset takes it back first. Only a move this root made or settled does: a root copied with its
// record (cp -a) is not moved, and never takes the first root's registration.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "data/root_move/root_move.hpp"

namespace zv::shell {

// What making the registration again after a move did.
struct RegisteredAgain {
  std::optional<std::string> needs_doing;  // why it could not be made (the user makes it again)
  std::string profiles;                    // the profiles it changed, named ("" when none)
  std::string kept;  // the files of the user's whose names it passed over, named ("" when none)
  // For the answer of the operation that moved or settled: "" when there is nothing to say.
  std::string note() const;
};

// A registration moves from `moved_from` to the root now in use brought along (the move, and
// one killed once recorded that it settled first: its record names an old root's wrapper
// folder, or, where the record is gone, the wrappers of ours in this root's folder and an old
// root's blocks show it) is made again for the root now in use, so its wrappers run this root's
// backend and its block names this root's folder in place of the old ones. When that fails, the
// old folder stays recorded, so a later registration, unregistration or reset takes its blocks
// away.
RegisteredAgain register_again_after_move(const std::vector<std::filesystem::path>& moved_from);

// The root a settled move left, where the settling finished that move into the root in use.
std::vector<std::filesystem::path> roots_left(const data::MoveReport& settled);

// The factory reset (`stop_all` as there), with the registration taken back first (also where no
// record is left of it, and the blocks of the root a move it settled left); what of it stays
// fails the answer, after the reset did the rest. The answer names what was taken back.
Result<std::string> factory_reset_with_cli(const std::function<size_t()>& stop_all);

// The old-environment clean-up; where it settled a move into this root that was killed once
// recorded, the registration that move brought along is made again, and the answer says how.
Result<std::string> cleanup_old_environment_with_cli(bool clean_venv, bool clean_runtime);

}  // namespace zv::shell
