// Commands of workspaces, state, workspace files and application logs.
#include "shell/command_table.hpp"
#include "shell/handler_helpers.hpp"

namespace zv::shell {

void register_workspace_commands(HandlerRegistry&) {}

}  // namespace zv::shell
