// Commands of workspaces, state, workspace files and application logs.
#include "data/env_backup.hpp"
#include "data/env_editor.hpp"
#include "data/frontend_log.hpp"
#include "data/log_export.hpp"
#include "data/onboarding_log.hpp"
#include "data/state_file.hpp"
#include "data/workspace_files.hpp"
#include "data/workspaces.hpp"
#include "shell/args.hpp"
#include "shell/command_table.hpp"
#include "shell/handler_helpers.hpp"

namespace zv::shell {

// Every handler runs its data operation on the dispatcher's thread and converts the outcome with
// to_json_result, except the first one, which turns an absent id into null.
void register_workspace_commands(HandlerRegistry& r) {
  r.add("get_current_workspace_id", [](const Call&) -> Result<Json> {
    auto id = data::get_current_workspace_id();
    // Having no current workspace is not an error: the answer is JSON null, and the page has to
    // handle that value.
    return id ? Json(*id) : Json(nullptr);
  });
  r.add("create_workspace", [](const Call& c) -> Result<Json> {
    ZV_TRY(id, arg_text(c, "id"));
    ZV_TRY(name, arg_text(c, "name"));
    // setCurrent is required, so the page must always say whether the new workspace becomes the
    // current one.
    ZV_TRY(set_current, arg_bool(c, "setCurrent"));
    return to_json_result(data::create_workspace(id, name, set_current));
  });
  r.add("list_workspaces",
        [](const Call&) -> Result<Json> { return to_json_result(data::list_workspaces()); });
  r.add("set_current_workspace", [](const Call& c) -> Result<Json> {
    ZV_TRY(id, arg_text(c, "id"));
    return to_json_result(data::set_current_workspace(id));
  });

  r.add("workspace_read_file", [](const Call& c) -> Result<Json> {
    ZV_TRY(ws, arg_text(c, "workspaceId"));
    // relativePath is handed to the data layer unchanged; any checks on the path belong to
    // workspace_read_file.
    ZV_TRY(rel, arg_text(c, "relativePath"));
    return to_json_result(data::workspace_read_file(ws, rel));
  });
  r.add("workspace_write_file", [](const Call& c) -> Result<Json> {
    ZV_TRY(ws, arg_text(c, "workspaceId"));
    ZV_TRY(rel, arg_text(c, "relativePath"));
    // content is required, so writing an empty file needs an empty string and not an absent
    // member.
    ZV_TRY(content, arg_text(c, "content"));
    return to_json_result(data::workspace_write_file(ws, rel, content));
  });
  r.add("workspace_update_env", [](const Call& c) -> Result<Json> {
    ZV_TRY(ws, arg_text(c, "workspaceId"));
    // entries has its own reader that builds the form workspace_update_env takes; a malformed
    // value fails here, before the operation runs.
    ZV_TRY(entries, arg_env_entries(c, "entries"));
    return to_json_result(data::workspace_update_env(ws, entries));
  });
  r.add("export_env_backup", [](const Call& c) -> Result<Json> {
    ZV_TRY(ws, arg_text(c, "workspaceId"));
    // destPath is optional, and an absent value is passed on for export_env_backup to handle.
    ZV_TRY(dest, arg_opt_text(c, "destPath"));
    return to_json_result(data::export_env_backup(ws, dest));
  });

  r.add("append_frontend_log", [](const Call& c) -> Result<Json> {
    ZV_TRY(lines, arg_text_list(c, "lines"));
    return to_json_result(data::append_frontend_log(lines));
  });
  r.add("start_onboarding_log", [](const Call& c) -> Result<Json> {
    // The page supplies the date label, and this side only passes it on.
    ZV_TRY(label, arg_text(c, "dateLabel"));
    return to_json_result(data::start_onboarding_log(label));
  });
  r.add("append_onboarding_log", [](const Call& c) -> Result<Json> {
    // Each append names its log file through logPath, so the page has to keep the path that
    // start_onboarding_log returned.
    ZV_TRY(path, arg_text(c, "logPath"));
    ZV_TRY(line, arg_text(c, "line"));
    return to_json_result(data::append_onboarding_log(path, line));
  });
  r.add("append_onboarding_log_lines", [](const Call& c) -> Result<Json> {
    ZV_TRY(path, arg_text(c, "logPath"));
    // The batch form takes a list, so several lines cost one call instead of one call per line.
    ZV_TRY(lines, arg_text_list(c, "lines"));
    return to_json_result(data::append_onboarding_log_lines(path, lines));
  });
  r.add("save_log_export", [](const Call& c) -> Result<Json> {
    ZV_TRY(name, arg_text(c, "filename"));
    ZV_TRY(content, arg_text(c, "content"));
    return to_json_result(data::save_log_export(name, content));
  });
}

}  // namespace zv::shell
