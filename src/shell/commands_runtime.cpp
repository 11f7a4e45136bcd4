// Commands of the Python runtime and the backend service.
#include "shell/command_table.hpp"
#include "shell/handler_helpers.hpp"

namespace zv::shell {

void register_runtime_commands(HandlerRegistry&) {}

}  // namespace zv::shell
