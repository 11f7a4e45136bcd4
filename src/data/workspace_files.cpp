#include "data/workspace_files.hpp"

#include <cerrno>
#include <optional>

#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/contained_path.hpp"
#include "data/env_editor.hpp"
#include "data/file_helpers.hpp"
#include "data/file_lock.hpp"
#include "data/open_below.hpp"
#include "data/paths.hpp"
#include "data/root_lease.hpp"
#include "data/workspace_folder.hpp"

namespace zv::data {

namespace {

// The workspace's folder and the path below it that `relative` resolves to: the id's and the
// path's errors as they are.
struct Target {
  fs::path dir;
  std::string below;
};

Result<Target> target_of(const std::string& workspace_id, const std::string& relative_path) {
  ZV_TRY(dir, checked_workspace_dir(workspace_id));
  ZV_TRY(below, resolve_below(dir, relative_path));
  return Target{std::move(dir), std::move(below)};
}

Result<std::string> read_below(const Target& target) {
  ZV_TRY(ws, open_workspace_folder(target.dir, MissingDirs::Allow));
  ZV_TRY(bytes, read_file_below(ws.get(), target.below, kWorkspaceReadCap));
  if (!is_valid_utf8(bytes)) return fail("stream did not contain valid UTF-8");
  return bytes;
}

}  // namespace

Result<std::string> workspace_read_file(const std::string& workspace_id,
                                        const std::string& relative_path) {
  ZV_TRY(target, target_of(workspace_id, relative_path));
  // Each folder on the way and the file are opened without following a link, so a folder
  // swapped for a link after the check leads nowhere.
  auto text = read_below(target);
  if (!text) return fail("read failed: " + text.error());
  return std::move(text).value();
}

Status workspace_write_file(const std::string& workspace_id, const std::string& relative_path,
                            const std::string& content) {
  // Held from before the root is resolved until the write is done, so a move of the root
  // cannot copy the folder and remove it under this write.
  ZV_TRY(lease, RootLease::for_writer());
  ZV_TRY(target, target_of(workspace_id, relative_path));
  auto [folder, last] = split_last_name(target.below);
  const std::string name(last);
  if (name.empty()) return fail("write failed: " + os_error_text(EISDIR));
  // A .env holds secrets: readable by the owner only, also when it was open to others before.
  bool secret = name == ".env";
  if (secret) ZV_CHECK(check_env_text(content));
  // Missing folders are made, and every folder opened, below the one before and never through
  // a link; the temporary file and the rename stay inside the last one.
  auto parent = [&]() -> Result<UniqueFd> {
    ZV_TRY(ws, open_workspace_folder(target.dir, MissingDirs::Create));
    return make_dirs_below(ws.get(), folder);
  }();
  if (!parent) return fail("create parent dir failed: " + parent.error());
  // The .env editor reads, edits and writes back under this lock: without it, a whole write
  // that lands in between would be undone by the editor's write.
  std::optional<FileLock> env_lock;
  if (secret) {
    ZV_TRY(lock, FileLock::acquire_at(parent->get(), name));
    env_lock.emplace(std::move(lock));
  }
  if (auto st = write_file_atomic_at(parent->get(), name, content, secret ? 0600 : 0644,
                                     secret ? ExistingMode::Replace : ExistingMode::Keep);
      !st)
    return fail("write failed: " + st.error());
  return {};
}

}  // namespace zv::data
