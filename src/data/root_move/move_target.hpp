#pragma once
// The one judgement of a target of a move of the data root, which the move's check and the move
// both ask: what the move refuses, in its order and words, before anything waits or is made.

#include <filesystem>
#include <functional>
#include <string>

#include "core/result.hpp"

namespace zv::data {

namespace fs = std::filesystem;

// Refuses, with a message for the user, while something outside this call still writes into
// the data root `root` (a running backend): what it wrote after the copy would be lost.
using RootInUseCheck = std::function<Status(const fs::path& root)>;

inline constexpr const char* kSamePlace = "目标路径与当前路径相同";

// Whether `target` is the root `source` itself under another spelling (through "..", a link):
// the folder both reach is one.
bool same_place(const fs::path& source, const fs::path& target);

// The one judgement of a move of the data root `source` into `target` (a checked data root, not
// `source` by its components): the move's refusals, in its order and words. The move's check
// asks it for its verdict, the move before anything waits and again once the root is its own, so
// the check approves nothing the move then does otherwise.
Status refuse_move_target(const fs::path& source, const fs::path& target,
                          const RootInUseCheck& in_use);

// Why a move into `target` is refused while a staging folder no journal names lies there.
std::string leftover_staging_message(const fs::path& target);

// Whether the move would refuse what it finds in `target` under the staging folder's name, as
// the check sees it: one that no journal names (a pending move's is settled first) and that is
// no folder or holds anything.
bool holds_leftover_staging(const fs::path& target);

}  // namespace zv::data
