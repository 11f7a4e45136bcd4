// Commands of local data and workspaces.
#include "data/root_info.hpp"
#include "shell/command_table.hpp"
#include "shell/handler_helpers.hpp"

namespace zv::shell {

void register_data_commands(HandlerRegistry& r) {
  r.add("get_platform_info", [](const Call&) -> Result<Json> { return data::get_platform_info(); });
  r.add("get_root_dir_info", [](const Call&) -> Result<Json> { return data::get_root_dir_info(); });
}

}  // namespace zv::shell
