#pragma once
// The one judgement of a target of a move of the data root, which the move's check and the move
// both ask: what the move refuses, in its order and words, before anything waits or is made.

#include <filesystem>
#include <functional>
#include <string>

#include "core/result.hpp"
#include "data/paths.hpp"

namespace zv::data {

namespace fs = std::filesystem;

// Refuses, with a message for the user, while something outside this call still writes into
// the data root `root` (a running backend): what it wrote after the copy would be lost.
using RootInUseCheck = std::function<Status(const fs::path& root)>;

inline constexpr const char* kSamePlace = "目标路径与当前路径相同";

// Whether `target` is the root `source` itself under any spelling: the same components (a
// trailing "/", "." or "//" changes nothing), or the one folder both reach (through "..", a link).
bool same_root(const fs::path& source, const fs::path& target);

// Refuses, in the check's words, a change of the data root to the root it leaves as it is: to
// the root in use (`in_effect`) under any spelling while the record names that root (clearing the
// record while the default root is in use, or naming the custom root again), so nothing is
// recorded, moved or registered again. Where ZELMORVIN_ROOT names the root in use, a move to it
// is the same root, and a record is judged against what the record names (`recorded`).
Status refuse_same_root(const fs::path& in_effect, const fs::path& target, bool migrate,
                        const RootConfig& recorded);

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
