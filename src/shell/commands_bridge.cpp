// Commands that run the backend's bridge module.
#include "shell/command_table.hpp"
#include "shell/handler_helpers.hpp"

namespace zv::shell {

void register_bridge_commands(HandlerRegistry&) {}

}  // namespace zv::shell
