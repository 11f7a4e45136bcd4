#include "data/env_backup.hpp"

#include "core/home.hpp"
#include "core/utf8.hpp"
#include "data/destination.hpp"
#include "data/file_io.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"
#include "data/unix_time.hpp"

namespace zv::data {

Result<std::string> export_env_backup(const std::string& workspace_id,
                                      const std::optional<std::string>& dest_path) {
  ZV_TRY(dir, checked_workspace_dir(workspace_id));
  fs::path env = dir / kEnvFileName;
  std::error_code ec;
  if (!fs::exists(env, ec)) return fail("No .env file found in workspace");

  ZV_TRY(dest, export_destination(
                   dest_path, "zelmorvin-env-backup-" + std::to_string(unix_seconds()) + ".env"));

  // The workspace's own file only: a link in its place could name any file of the user.
  auto bytes = read_file(env, {.max_bytes = kSmallFileCap, .links = Links::Refuse});
  if (!bytes) return fail("Failed to copy .env: " + bytes.error());
  // The copy holds the same secrets: owner only, also when it replaces a file.
  if (auto st = dest.write(*bytes, 0600, ExistingMode::Replace); !st)
    return fail("Failed to copy .env: " + st.error());
  return path_text(dest.shown());
}

}  // namespace zv::data
