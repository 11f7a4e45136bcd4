#pragma once
// The one remover of files and folders: the reset, the old-environment clean-up, a move's
// clean-up and take-back, and the wrapper folder all go through it. Each folder is opened below
// the one before without following links, so a link goes as a link and nothing it points at is
// touched; a folder on another mount (a disk or a bind mount) is never entered; whatever is, or
// holds, a data root the program knows stays (owned_identity.hpp), a link that leads to one too,
// and so does a folder holding a data root's own files (a root used but never recorded); and an
// entry's identity is looked at again right before it goes. It holds a few descriptors whatever
// the depth: it goes down one folder at a time and comes back up by "..", checked by identity, so
// a folder moved out of the tree meanwhile stays where it went. The answer says what stays, and
// why.

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace zv::data {

// What stays of an entry given to the remover: the entry itself (an empty path) or something
// below it (its path below the entry, "sub/file"), and why.
struct KeptEntry {
  std::string path;
  std::string why;
  // The system refused the removal (an error), as opposed to a rule that keeps the entry.
  bool failed = false;
  // It is, or holds, a data root, or lies on another mount: whatever holds it stays where it is.
  bool anchored = false;
};

struct Removal {
  bool present = false;  // there was an entry of that name
  std::vector<KeptEntry> kept;
  // Gone whole (it was there, and nothing of it stays).
  bool removed() const { return present && kept.empty(); }
  // Something stays because the system refused to remove it.
  bool failed() const;
};

// An entry as it is opened right before its removal (a link as the link): its status, and its
// birth time where the file system tells it (see birth_time.hpp).
struct EntryStatus {
  struct stat st;
  std::optional<int64_t> born_ns;
};

// Accepts the entry, or refuses it saying why.
using EntryJudge = std::function<Status(const EntryStatus& entry)>;

// A judge that lets only the entry of identity (`dev`, `ino`, and `born_ns` where both it and the
// entry tell one) go: another in its place (swapped since it was looked at, or made anew on the
// inode number of one removed) stays, for `why`.
EntryJudge only_entry(uint64_t dev, uint64_t ino, std::string why,
                      std::optional<int64_t> born_ns = std::nullopt);

// A judge that lets only a folder go: anything else of that name stays, for `why`.
EntryJudge only_a_folder(std::string why);

struct RemoveRules {
  // Asked about the entry given alone, not about what it holds.
  EntryJudge judge;
  // A folder goes only when it is empty: nothing it holds is removed.
  bool only_when_empty = false;
  // Asked about each entry below the one given, a folder before what it holds: one refused
  // stays with all it holds (what a move did not make). None: all may go.
  EntryJudge below;
  // Everything below the entry is the caller's own copy (a move's staging folder or placed
  // items): a folder there holding a data root's files is a copy of one, not a root used there.
  bool own_copy = false;
};

// Removes the entry `name` of the open folder `dir_fd` and, for a folder, all it holds that may
// go; a folder that keeps anything stays with it. A missing entry is nothing to remove.
Removal remove_below(int dir_fd, const std::string& name, const RemoveRules& rules = {});

// Runs right before an entry goes, once it was judged (a folder: emptied), with its path below
// the folder the remover was given; tests change the file system there.
void set_before_removal(std::function<void(const std::string& path)> hook);

// What stays of an entry, for a message that names the entry before it: why the entry itself
// stays, or "path: why" for each thing below it that stays, joined with "; ".
std::string kept_text(const Removal& removal);

}  // namespace zv::data
