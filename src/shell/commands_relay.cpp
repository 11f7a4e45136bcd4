// Commands of HTTP relays, downloads and file reads.
#include "shell/command_table.hpp"
#include "shell/handler_helpers.hpp"

namespace zv::shell {

void register_relay_commands(HandlerRegistry&) {}

}  // namespace zv::shell
