// Commands of local data and workspaces.
#include "data/root_info.hpp"
#include "shell/command_table.hpp"
#include "shell/handler_helpers.hpp"
#include "shell/start_notice.hpp"

namespace zv::shell {

void register_data_commands(HandlerRegistry& r) {
  r.add("get_platform_info", [](const Call&) -> Result<Json> {
    Json info = data::get_platform_info();
    // What the start settled, for the page's first read to tell the user.
    if (auto notice = take_start_notice()) {
      info["startNotice"] = {{"text", notice->text}, {"failed", notice->failed}};
      if (notice->running) info["startNotice"]["running"] = true;
    }
    return info;
  });
  r.add("get_root_dir_info", [](const Call&) -> Result<Json> { return data::get_root_dir_info(); });
}

}  // namespace zv::shell
