#include "data/workspace_folder.hpp"

#include "data/contained_path.hpp"
#include "data/file_io.hpp"
#include "data/open_below.hpp"
#include "data/paths.hpp"

namespace zv::data {

Result<UniqueFd> open_workspace_folder(const fs::path& dir, MissingDirs missing) {
  const fs::path root = zelmorvin_root_dir();
  if (!lies_below(dir, root)) return fail("not a folder of the data root: " + dir.string());
  // The data root itself may be reached through a link: where it lies is the user's choice.
  if (missing == MissingDirs::Create) ZV_CHECK(create_dirs(root));
  ZV_TRY(root_fd, open_dir(root, Links::Follow));
  const std::string below = dir.lexically_relative(root).generic_string();
  if (missing == MissingDirs::Create) return make_dirs_below(root_fd.get(), below);
  return open_dir_below(root_fd.get(), below);
}

}  // namespace zv::data
