#pragma once
// The temporary files of every writer (atomic writes, restores, downloads): one name,
// ".zv-tmp-<pid>-<start ticks>-<n>" in the folder of the file it becomes (the writer's mark,
// data/writer_mark.hpp), a mark (an extended attribute that holds that name) and a lock (flock)
// the writer holds until the file is renamed into place or removed. The name alone proves
// nothing, a user's file may carry it: only a marked file of ours whose writer is gone counts as
// a leftover, and the next writer into that folder removes it.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace zv::data {

// Removes from the open folder `dir_fd` the temporary files whose writer is gone: marked files
// of ours (regular, owned by this user, a single link) whose process no longer runs and whose
// lock nobody holds. Anything else stays, a file that is only named like ours included.
void remove_dead_temp_files(int dir_fd);

class TempFile {
 public:
  // A new temporary file in the open folder `dir_fd`, locked and marked, for writing (and
  // reading); `mode`
  // (less the umask) is its mode. The folder is held open by the file from then on. Where the
  // file system keeps no extended attributes the file goes unmarked: a killed writer's file then
  // stays, never a user's file goes.
  static Result<TempFile> create(int dir_fd, unsigned mode);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile();  // removes the file unless it was renamed into place

  int fd() const { return fd_.get(); }
  int dir_fd() const { return dir_.get(); }
  const std::string& name() const { return name_; }

  // Puts the content on disk (a late write error shows here).
  Status sync();
  // Gives the file the name `name` in its folder (or in the open folder `to_dir_fd`, on the same
  // file system), replacing whatever is there (a link itself, never what it points at), takes
  // the mark off and closes it.
  Status rename_to(const std::string& name, std::optional<int> to_dir_fd = std::nullopt);
  // The same, unless anything at all is at `name`: false then, with nothing changed and the file
  // still open.
  Result<bool> rename_no_replace(const std::string& name,
                                 std::optional<int> to_dir_fd = std::nullopt);

 private:
  TempFile(UniqueFd dir, std::string name, UniqueFd fd)
      : dir_(std::move(dir)), name_(std::move(name)), fd_(std::move(fd)) {}
  // After the rename: the file is the user's or the program's own now, no leftover.
  void renamed();
  UniqueFd dir_;
  std::string name_;  // empty once renamed
  UniqueFd fd_;
};

}  // namespace zv::data
