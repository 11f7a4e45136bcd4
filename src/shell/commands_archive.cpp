// Commands of backups, diagnostic bundles, data-root moves and factory reset.
#include "shell/command_table.hpp"
#include "shell/handler_helpers.hpp"

namespace zv::shell {

void register_archive_commands(HandlerRegistry&) {}

}  // namespace zv::shell
