#include "shell/cli_settle.hpp"

#include "core/utf8.hpp"
#include "data/contained_path.hpp"
#include "data/paths.hpp"
#include "runtime/factory_reset.hpp"
#include "shell/cli_locks.hpp"
#include "shell/cli_wrappers.hpp"
#include "shell/profile_blocks.hpp"

namespace zv::shell {

namespace fs = std::filesystem;

std::optional<std::string> register_again_if_brought(const std::optional<fs::path>& moved_from) {
  auto config = read_cli_config();
  // A registration that was made here stays as it is.
  if (!config || config->bin_dir == path_text(cli_bin_dir(data::zelmorvin_root_dir()))) {
    return std::nullopt;
  }
  const fs::path made_in = moved_from.value_or(fs::path(config->bin_dir).parent_path());
  auto again = register_cli(config->commands, config->add_to_path, made_in);
  if (again) return std::nullopt;
  return "命令行注册需要重新进行: " + again.error();
}

Status unregister_before_reset() {
  if (read_cli_config()) {
    auto taken_back = unregister_cli();
    if (!taken_back) return std::move(taken_back).take_error();
    return {};
  }
  if (!profiles_home()) return {};
  const fs::path root = data::zelmorvin_root_dir();
  ZV_TRY(cli_lock, lock_cli_work(root));
  ZV_TRY(blocks, ProfileBlockEdits::removing(cli_bin_dir(root), {}));
  return blocks.apply();
}

Result<std::string> factory_reset_with_cli(const std::function<size_t()>& stop_all) {
  Status settled;
  auto reset = runtime::factory_reset(stop_all, [&] { settled = unregister_before_reset(); });
  if (settled) return reset;
  const std::string why = "命令行注册未能撤销: " + settled.error();
  if (!reset) return fail(reset.error() + "; " + why);
  return fail("部分重置失败: " + why + " (" + *reset + ")");
}

}  // namespace zv::shell
