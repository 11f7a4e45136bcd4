// Commands of the application shell.
#include "shell/auto_start_flag.hpp"
#include "shell/command_table.hpp"
#include "shell/handler_helpers.hpp"

namespace zv::shell {

void register_shell_commands(HandlerRegistry& r) {
  r.add("is_backend_auto_starting",
        [](const Call&) -> Result<Json> { return Json(AUTO_START_IN_PROGRESS.load()); });
}

}  // namespace zv::shell
