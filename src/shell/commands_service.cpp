// Commands of process control and the backend service.
#include "runtime/environment_check.hpp"
#include "runtime/process_control.hpp"
#include "runtime/service_control.hpp"
#include "runtime/service_log.hpp"
#include "runtime/service_start.hpp"
#include "shell/args.hpp"
#include "shell/cli_settle.hpp"
#include "shell/command_table.hpp"
#include "shell/handler_helpers.hpp"

namespace zv::shell {

// Each handler here only decodes its arguments and calls its runtime operation directly; none of
// them uses the blocking pool.
void register_service_commands(HandlerRegistry& r) {
  r.add("zelmorvin_service_start", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    // Both arguments are required. venvDir is decoded first, so its error is the one reported when
    // both are bad.
    ZV_TRY(ws, arg_text(c, "workspaceId"));
    return to_json_result(runtime::zelmorvin_service_start(venv, ws));
  });
  r.add("zelmorvin_service_stop", [](const Call& c) -> Result<Json> {
    ZV_TRY(ws, arg_text(c, "workspaceId"));
    return to_json_result(runtime::zelmorvin_service_stop(ws));
  });
  r.add("zelmorvin_service_status", [](const Call& c) -> Result<Json> {
    ZV_TRY(ws, arg_text(c, "workspaceId"));
    return to_json_result(runtime::zelmorvin_service_status(ws));
  });
  r.add("zelmorvin_check_pid_alive", [](const Call& c) -> Result<Json> {
    ZV_TRY(ws, arg_text(c, "workspaceId"));
    return to_json_result(runtime::zelmorvin_check_pid_alive(ws));
  });
  r.add("zelmorvin_service_log", [](const Call& c) -> Result<Json> {
    ZV_TRY(ws, arg_text(c, "workspaceId"));
    // tailBytes is optional, and an absent value is passed on unchanged to zelmorvin_service_log.
    ZV_TRY(tail, arg_opt_u64(c, "tailBytes"));
    return to_json_result(runtime::zelmorvin_service_log(ws, tail));
  });
  // These three operations return plain values rather than Results, so they never answer through
  // the error path; Json converts each one directly.
  r.add("zelmorvin_list_processes",
        [](const Call&) -> Result<Json> { return Json(runtime::zelmorvin_list_processes()); });
  r.add("zelmorvin_stop_all_processes",
        [](const Call&) -> Result<Json> { return Json(runtime::zelmorvin_stop_all_processes()); });
  r.add("check_environment",
        [](const Call&) -> Result<Json> { return Json(runtime::check_environment()); });
  r.add("cleanup_old_environment", [](const Call& c) -> Result<Json> {
    // The locals venv and runtime_dir hold the required booleans cleanVenv and cleanRuntime, and
    // they are passed to cleanup_old_environment_with_cli in that order.
    ZV_TRY(venv, arg_bool(c, "cleanVenv"));
    ZV_TRY(runtime_dir, arg_bool(c, "cleanRuntime"));
    return to_json_result(cleanup_old_environment_with_cli(venv, runtime_dir));
  });
}

}  // namespace zv::shell
