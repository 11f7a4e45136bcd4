#pragma once
// The command-line registration kept true through the operations that change where the data
// root's files are: a move brings the registration along, a reset takes it back first.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace zv::shell {

// A registration a move brought along (its record names another root's wrapper folder: a move
// just made, or a killed one a later command settled) is made again for the root now in use, so
// its wrappers run this root's backend and its block names this root's folder in place of the
// old one. `moved_from`, where known, is the root the move left. Answers why, when it could not
// be (the registration then needs doing again).
std::optional<std::string> register_again_if_brought(
    const std::optional<std::filesystem::path>& moved_from = {});

// Before a reset removes the wrapper folder and cli.json: the registration is taken back, the
// root's blocks in the profiles with it (also where no record is left of them).
Status unregister_before_reset();

// The factory reset (`stop_all` as there), with the registration taken back first; what of it
// stays fails the answer, after the reset did the rest.
Result<std::string> factory_reset_with_cli(const std::function<size_t()>& stop_all);

}  // namespace zv::shell
