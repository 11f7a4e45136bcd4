// Commands of process control and the backend service.
#include "shell/command_table.hpp"
#include "shell/handler_helpers.hpp"

namespace zv::shell {

void register_service_commands(HandlerRegistry&) {}

}  // namespace zv::shell
