#pragma once
// Removing what a move made or copied, by the identity the move recorded: each entry is opened
// right before its removal and must still be the one recorded; what is not the move's stays,
// named, and the rest of one of the move's own items that stays only for it is set aside under
// another name, so no later move takes it for the data of a root.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/remover.hpp"
#include "data/root_move/journal.hpp"
#include "data/root_move/move_report.hpp"

namespace zv::data {

namespace fs = std::filesystem;

// What may go below an item: entries as `is_own` knows them, or, when the journal could not
// say (what it wrote beside it is missing), nothing.
EntryJudge own_below(const std::optional<MoveEntries>& entries,
                     bool (MoveEntries::*is_own)(const EntryStatus&) const, std::string why);

// What becomes of the rest of an item that stays only for what lies below it that is not the
// move's (or, a file, for a change to it since): set aside under another name (set_aside), so no
// later move adopts it, or left in place.
struct Remnant {
  const char* what = nullptr;  // what such a rest is, for the answer; none: left in place
  // Also when part of it is what the system would not remove: the journal ends all the same,
  // so no later settling tries again.
  bool even_failed = false;
};

// Sets what stays of the move's item `name` of the open folder `dir_fd` (the root `folder`) aside,
// while it is still the entry `id`, under a name no move adopts, and says so with `what` (what
// the item is); none when it stays in its place: another in its place is left unsaid, a failure
// to set it aside is answered.
std::optional<fs::path> set_aside(int dir_fd, const fs::path& folder, const std::string& name,
                                  const FileId& id, const std::string& what, MoveReport& report);

// Removes the entries of the root `folder` named with the identity each must still have when
// it is opened right before its removal, below the folder held open and never through a link,
// and below them what `rules` lets go, the rest of an entry as `remnant` says. An entry that is
// a file the move placed is its own while it holds what the move wrote (`written`, by name), as
// one below an item is while it is as the move made it. What stays is printed, and answered.
MoveReport remove_own_entries(const fs::path& folder,
                              const std::vector<std::pair<std::string, FileId>>& entries,
                              const RemoveRules& rules, const Remnant& remnant = {},
                              const std::map<std::string, WrittenFile>& written = {});

// The entries `names` that `ids` records an identity for, with it.
std::vector<std::pair<std::string, FileId>> identified(const std::vector<std::string>& names,
                                                       const std::map<std::string, FileId>& ids);

}  // namespace zv::data
