// Commands of the backend bridge and the HTTP relays.
#include "shell/command_table.hpp"
#include "shell/handler_helpers.hpp"

namespace zv::shell {

void register_bridge_commands(HandlerRegistry&) {}

}  // namespace zv::shell
