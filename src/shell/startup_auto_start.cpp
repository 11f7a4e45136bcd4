// The backend start at launch, for the current workspace.
#include <thread>

#include "core/utf8.hpp"
#include "data/app_log.hpp"
#include "data/paths.hpp"
#include "data/state_file.hpp"
#include "runtime/service_start.hpp"
#include "runtime/workspace_port.hpp"
#include "shell/auto_start_flag.hpp"
#include "shell/startup_backend.hpp"

namespace zv::shell {
namespace {

// Runs detached. The in-progress flag is cleared on both outcomes, after the result is logged.
void auto_start_thread(const std::string& venv_dir, const std::string& workspace_id) {
  auto status = runtime::zelmorvin_service_start(venv_dir, workspace_id);
  if (!status) {
    data::log_to_file("[auto-start] FAILED: " + status.error());
  } else {
    std::string pid = status->pid ? "Some(" + std::to_string(*status->pid) + ")" : "None";
    data::log_to_file(std::string("[auto-start] success: running=") +
                      (status->running ? "true" : "false") + ", pid=" + pid);
  }
  AUTO_START_IN_PROGRESS.exchange(false);
}

}  // namespace

void start_backend_if_needed(const std::string& app_version) {
  auto workspace_id = data::read_state_file().current_workspace_id;
  if (!workspace_id) {
    data::log_to_file("[auto-start] skipped: no current_workspace_id in state");
    return;
  }
  // A workspace with no readable port falls back to the default API port.
  uint16_t port =
      runtime::read_workspace_api_port(*workspace_id).value_or(runtime::kDefaultApiPort);
  // NoAnswer and Stopped both lead to a start; only Keep skips it.
  bool need_start = startup_version_check(app_version, port) != VersionCheck::Keep;
  data::log_to_file("[auto-start] app_version=" + app_version + ", ws_id=" + *workspace_id +
                    ", port=" + std::to_string(port) +
                    ", need_start=" + (need_start ? "true" : "false"));
  if (!need_start) return;
  // Set before the thread exists, so the flag is already true while the start is launched; the
  // thread clears it when the start ends.
  AUTO_START_IN_PROGRESS.exchange(true);
  try {
    // The venv path and the workspace id are copied into the thread, which outlives this call.
    std::thread(auto_start_thread, path_text(data::venv_dir()), *workspace_id).detach();
  } catch (...) {
    AUTO_START_IN_PROGRESS.exchange(false);  // no start runs; the caller ends the start-up
    throw;
  }
}

}  // namespace zv::shell
