// Commands of Python interpreters, the virtual environment, pip and diagnosis.
#include "shell/command_table.hpp"
#include "shell/handler_helpers.hpp"

namespace zv::shell {

void register_python_commands(HandlerRegistry&) {}

}  // namespace zv::shell
