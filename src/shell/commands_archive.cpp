// Commands of backups, diagnostic bundles, data-root moves, factory reset and desktop opening.
#include "core/utf8.hpp"
#include "data/desktop_open.hpp"
#include "data/diagnostic_bundle.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"
#include "data/root_move/root_move.hpp"
#include "data/workspace_backup.hpp"
#include "runtime/process_control.hpp"
#include "runtime/workspace_backend.hpp"
#include "shell/args.hpp"
#include "shell/cli_settle.hpp"
#include "shell/command_table.hpp"
#include "shell/handler_helpers.hpp"

namespace zv::shell {

namespace fs = std::filesystem;

void register_archive_commands(HandlerRegistry& r) {
  r.add("export_workspace_backup", [](const Call& c) -> Result<Json> {
    ZV_TRY(id, arg_text(c, "workspaceId"));
    ZV_TRY(output_dir, arg_text(c, "outputDir"));
    ZV_TRY(userdata, arg_bool(c, "includeUserdata"));
    ZV_TRY(media, arg_bool(c, "includeMedia"));
    ZV_TRY(port, arg_u16(c, "apiPort"));
    return data::export_workspace_backup(id, output_dir, userdata, media, port);
  });
  r.add("import_workspace_backup", [](const Call& c) -> Result<Json> {
    ZV_TRY(id, arg_text(c, "workspaceId"));
    ZV_TRY(zip_path, arg_text(c, "zipPath"));
    ZV_TRY(port, arg_u16(c, "apiPort"));
    return data::import_workspace_backup(id, zip_path, port,
                                         runtime::refuse_while_workspace_backend_runs);
  });
  r.add("export_diagnostic_bundle", [](const Call& c) -> Result<Json> {
    ZV_TRY(id, arg_text(c, "workspaceId"));
    ZV_TRY(system_info, arg_opt_text(c, "systemInfoJson"));
    ZV_TRY(dest, arg_opt_text(c, "destPath"));
    return to_json_result(data::export_diagnostic_bundle(id, system_info, dest));
  });
  r.add("preflight_migrate_root", [](const Call& c) -> Result<Json> {
    ZV_TRY(target, arg_text(c, "targetPath"));
    return to_json_result(data::preflight_migrate_root(target, data::free_space_mb,
                                                       runtime::refuse_while_backend_runs));
  });
  r.add("set_custom_root_dir", [](const Call& c) -> Result<Json> {
    ZV_TRY(path, arg_opt_text(c, "path"));
    ZV_TRY(migrate, arg_bool(c, "migrate"));
    const fs::path old_root = data::zelmorvin_root_dir();
    // A move killed once recorded, which this one settles first, left a root too.
    std::vector<fs::path> left;
    auto moved = data::set_custom_root_dir(
        path, migrate, runtime::refuse_while_backend_runs, {},
        [&](const data::MoveReport& settled) { left = roots_left(settled); });
    if (!moved) {
      // The settled move's registration names the folders the settling removed.
      if (left.empty()) return std::move(moved).take_error();
      const std::string note = register_again_after_move(left).note();
      return fail(moved.error() + (note.empty() ? "" : "; " + note));
    }
    Json info = std::move(*moved);
    // The moved registration names the old root's folders until it is made again here; the
    // answer names the profiles that changed, or, when that fails, says it needs doing again.
    if (!migrate) return info;
    left.insert(left.begin(), old_root);
    const RegisteredAgain again = register_again_after_move(left);
    if (again.needs_doing) {
      const fs::path bin = data::zelmorvin_root_dir() / data::kBinDirName;
      info["kept"].push_back(Json{{"path", path_text(bin)}, {"reason", *again.needs_doing}});
    } else if (!again.note().empty()) {
      info["registration"] = again.note();
    }
    return info;
  });
  r.add("factory_reset", [](const Call&) -> Result<Json> {
    // The registration names the folders the reset removes: it is taken back first.
    return to_json_result(
        factory_reset_with_cli([] { return runtime::zelmorvin_stop_all_processes().size(); }));
  });
  r.add("open_external_url", [](const Call& c) -> Result<Json> {
    ZV_TRY(url, arg_text(c, "url"));
    return to_json_result(data::open_external_url(url));
  });
  r.add("open_file_with_default", [](const Call& c) -> Result<Json> {
    ZV_TRY(path, arg_text(c, "path"));
    return to_json_result(data::open_file_with_default(path));
  });
  r.add("show_item_in_folder", [](const Call& c) -> Result<Json> {
    ZV_TRY(path, arg_text(c, "path"));
    return to_json_result(data::show_item_in_folder(path));
  });
}

}  // namespace zv::shell
