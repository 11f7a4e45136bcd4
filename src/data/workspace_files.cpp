#include "data/workspace_files.hpp"

#include "data/contained_path.hpp"
#include "data/env_editor.hpp"
#include "data/file_helpers.hpp"
#include "data/file_io.hpp"
#include "data/file_lock.hpp"
#include "data/paths.hpp"
#include "data/root_lease.hpp"

namespace zv::data {

Result<fs::path> workspace_file_path(const std::string& workspace_id,
                                     const std::string& relative_path) {
  ZV_TRY(dir, checked_workspace_dir(workspace_id));
  return path_inside(dir, relative_path);
}

Result<std::string> workspace_read_file(const std::string& workspace_id,
                                        const std::string& relative_path) {
  ZV_TRY(path, workspace_file_path(workspace_id, relative_path));
  auto text = read_utf8_file(path, {.max_bytes = kWorkspaceReadCap});
  if (!text) return fail("read failed: " + text.error());
  return std::move(text).value();
}

Status workspace_write_file(const std::string& workspace_id, const std::string& relative_path,
                            const std::string& content) {
  // Held from before the root is resolved until the write is done, so a move of the root
  // cannot copy the folder and remove it under this write.
  ZV_TRY(lease, RootLease::for_writer());
  ZV_TRY(path, workspace_file_path(workspace_id, relative_path));
  // A .env holds secrets: readable by the owner only, also when it was open to others before.
  bool secret = path.filename() == ".env";
  if (secret) ZV_CHECK(check_env_text(content));
  if (auto st = create_dirs(path.parent_path()); !st) {
    return fail("create parent dir failed: " + st.error());
  }
  // The .env editor reads, edits and writes back under this lock: without it, a whole write
  // that lands in between would be undone by the editor's write.
  std::optional<FileLock> env_lock;
  if (secret) {
    ZV_TRY(lock, FileLock::acquire(path));
    env_lock.emplace(std::move(lock));
  }
  if (auto st = write_file_atomic(path, content, secret ? 0600 : 0644,
                                  secret ? ExistingMode::Replace : ExistingMode::Keep);
      !st)
    return fail("write failed: " + st.error());
  return {};
}

}  // namespace zv::data
