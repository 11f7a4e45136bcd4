#include "shell/cli_settle.hpp"

#include "core/utf8.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"
#include "data/root_move/root_move.hpp"
#include "runtime/environment_check.hpp"
#include "runtime/factory_reset.hpp"
#include "shell/cli_wrappers.hpp"
#include "shell/profile_blocks.hpp"
#include "shell/wrapper_files.hpp"

namespace zv::shell {

namespace fs = std::filesystem;

namespace {

// The registration the disk shows at the root `root` after moves from `moved_from`: its record,
// where that names a folder of this root's and the registration was not made here already (or
// a move left a block of a root it left); without one, the wrappers of ours in this root's
// folder, with PATH where a block of this root or one it left is there, recorded with the old
// folder while its block is left. None when there is nothing to make again.
std::optional<CliConfig> registration_after_move(const fs::path& root,
                                                 const std::vector<fs::path>& moved_from) {
  const fs::path own = cli_bin_dir(root);
  auto home = profiles_home();
  std::optional<fs::path> left;  // the first folder left whose block is there
  bool recorded_left = false;    // the record names a folder left
  auto record = read_cli_config();
  for (const fs::path& from : moved_from) {
    const fs::path bin = cli_bin_dir(from);
    if (!left && home && profiles_hold_block(*home, bin)) left = bin;
    recorded_left = recorded_left || (record && record->bin_dir == path_text(bin));
  }
  if (record && (recorded_left || may_be_this_roots_folder(record->bin_dir, root))) {
    if (record->bin_dir == path_text(own) && !left) return std::nullopt;
    return record;
  }
  WrapperRoots roots = {root};
  roots.insert(roots.end(), moved_from.begin(), moved_from.end());
  CliConfig found{.commands = our_wrapper_names(root / data::kBinDirName, roots),
                  .bin_dir = path_text(left.value_or(own))};
  if (found.commands.empty() && !left) return std::nullopt;
  found.add_to_path = left || (home && profiles_hold_block(*home, own));
  return found;
}

}  // namespace

std::vector<fs::path> roots_left(const data::MoveReport& settled) {
  if (!settled.moved_from) return {};
  return {*settled.moved_from};
}

std::string RegisteredAgain::note() const {
  if (needs_doing) return *needs_doing;
  std::string said;
  if (!profiles.empty()) said = "命令行注册已在此数据目录重新进行，shell 配置文件: " + profiles;
  if (!kept.empty()) said += (said.empty() ? "" : "; ") + kept;
  return said;
}

RegisteredAgain register_again_after_move(const std::vector<fs::path>& moved_from) {
  auto found = registration_after_move(data::zelmorvin_root_dir(), moved_from);
  if (!found) return {};
  // Only an old root's block is left of it: it goes.
  // A name a file of the user's took since is passed over, the file left as it is: the rest of
  // the registration follows the root all the same.
  auto again = found->commands.empty() ? take_back_registration(moved_from)
                                       : make_registration(found->commands, found->add_to_path,
                                                           moved_from, TakenNames::Kept);
  if (again) return {.profiles = again->profiles, .kept = again->kept};
  (void)record_registration(*found);
  return {.needs_doing = "命令行注册需要重新进行: " + again.error()};
}

Result<std::string> factory_reset_with_cli(const std::function<size_t()>& stop_all) {
  Status settled;
  auto reset = runtime::factory_reset(stop_all, [&](const data::MoveReport& move) -> std::string {
    // The registration names the folders the reset removes: it is taken back first.
    auto taken_back = take_back_registration(roots_left(move));
    if (!taken_back) {
      settled = fail(taken_back.error());
      return "";
    }
    if (taken_back->profiles.empty()) return taken_back->record_note;
    return "已从 shell 配置文件中移除此数据目录的 PATH 配置: " + taken_back->profiles +
           taken_back->left_behind + in_parens(taken_back->record_note);
  });
  if (settled) return reset;
  const std::string why = "命令行注册未能撤销: " + settled.error();
  if (!reset) return fail(reset.error() + "; " + why);
  return fail("部分重置失败: " + why + " (" + *reset + ")");
}

Result<std::string> cleanup_old_environment_with_cli(bool clean_venv, bool clean_runtime) {
  std::vector<fs::path> left;
  auto cleaned = runtime::cleanup_old_environment(
      clean_venv, clean_runtime,
      [&](const data::MoveReport& settled) { left = roots_left(settled); });
  if (left.empty()) return cleaned;
  // The settled move's registration names the folders the settling just removed.
  const std::string note = register_again_after_move(left).note();
  if (note.empty()) return cleaned;
  if (!cleaned) return fail(cleaned.error() + "; " + note);
  return *cleaned + " (" + note + ")";
}

}  // namespace zv::shell
