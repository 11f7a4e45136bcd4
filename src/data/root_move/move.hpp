#pragma once
// The move of the data root itself: it records a new data root, copying the current root's items
// there first, all or nothing (settle.hpp).

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "data/root_move/move_report.hpp"
#include "data/root_move/move_target.hpp"

namespace zv::data {

// Serialises changes of the recorded data root.
std::mutex& root_config_lock();

// Told each step a move reaches ("made staging" once its staging folder is there, "copied NAME",
// "naming NAME" as the journal is about to name an item it places, "placed NAME", "recorded"),
// so a test can end the process there.
using MoveProbe = std::function<void(const std::string& step)>;

// Records a new data root (or clears it when `path` is absent or blank), copying the current
// root's items there first when `migrate` is true; answers the new root information with what
// it moved ("moved": item names), removed ("removed": paths) and left where it was ("kept": path
// and reason). All or nothing: the new root is recorded only once every item was copied whole,
// and only then are the old items removed (settle.hpp). Refused at once, before anything
// waits, while `in_use` finds the current root in use, long work runs on it, or ZELMORVIN_ROOT names it.
// `settled` is told what settling an earlier move that ended part way did, before this one goes
// on (its `moved_from`: the root that move left, where it was finished).
Result<Json> set_custom_root_dir(const std::optional<std::string>& path, bool migrate,
                                 const RootInUseCheck& in_use = {}, const MoveProbe& reached = {},
                                 const std::function<void(const MoveReport&)>& settled = {});

}  // namespace zv::data
