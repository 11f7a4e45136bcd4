#pragma once
// The tree copy of a move: each folder once, links as links, streamed files, and what was copied
// and made recorded by identity for the move's journal.

#include <filesystem>

#include "core/result.hpp"
#include "data/root_move/journal.hpp"

namespace zv::data {

namespace fs = std::filesystem;

// Copies a folder whole: regular files (contents and permission bits) and folders, each folder
// once, links as links (never followed), FIFOs and sockets as new ones. A tree past the walk's
// entry budget, or holding more bytes than the destination has free, fails before anything is
// copied; a file that cannot be read or copied, or a device, fails the copy.
Status copy_dir_recursive(const fs::path& source, const fs::path& destination);

// Copies an open regular file (its content and permission bits) to a new file at `target`,
// streamed; `exclusive` (O_EXCL) refuses anything already there. Both files go into `entries`
// when given, as they are once copied, and the new one into `written`.
Status copy_open_file(int in_fd, const fs::path& target, int exclusive = 0,
                      MoveEntries* entries = nullptr, WrittenFile* written = nullptr);

// Copies the open folder `source_fd` (found at `source`) as copy_dir_recursive does; what it
// copied and made goes into `entries` when given. `measured`: the caller measured the tree and
// the room for it (move_measure.hpp), so no walk counts it again.
Status copy_dir_from(int source_fd, const fs::path& source, const fs::path& destination,
                     MoveEntries* entries = nullptr, bool measured = false);

}  // namespace zv::data
