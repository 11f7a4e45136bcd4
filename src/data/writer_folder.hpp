#pragma once
// A folder of one writer's own below an open folder: named "<prefix><writer mark><n>" and marked
// (see writer_mark.hpp), readable by its owner only and locked while in use, so that a folder a
// killed writer left is told apart from one a live writer holds, also once another process got its
// pid, and removed by the next writer of its kind. What a writer stages there is never seen under
// the names it will have.

#include <string>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace zv::data {

// Removes from the open folder `parent_fd` the folders of `prefix` whose writer is gone: folders
// of this user's whose lock nobody holds and that carry the writer's mark, with all they hold
// (an empty one without it too). Anything else stays.
void remove_dead_writer_folders(int parent_fd, const std::string& prefix);

class WriterFolder {
 public:
  // A new folder (mode 0700) in the open folder `parent_fd`, after removing those of `prefix`
  // whose writer is gone. The parent folder is held open by it from then on.
  static Result<WriterFolder> create(int parent_fd, const std::string& prefix);

  int fd() const { return self_.get(); }
  int parent_fd() const { return parent_.get(); }
  const std::string& name() const { return name_; }

  WriterFolder(WriterFolder&&) noexcept = default;
  WriterFolder& operator=(WriterFolder&&) = delete;
  ~WriterFolder();  // removes it with all it holds

 private:
  WriterFolder(UniqueFd parent, UniqueFd self, std::string name)
      : parent_(std::move(parent)), self_(std::move(self)), name_(std::move(name)) {}
  UniqueFd parent_;  // held open: removal happens below it
  UniqueFd self_;    // the folder itself, locked while in use
  std::string name_;
};

}  // namespace zv::data
