/*
 * Finds the old root left by a recorded, complete move into the given root while that move is
 * still unsettled, judging only by the journal and the root configuration.
 */
#include "shell/unsettled_move.hpp"

#include <sys/stat.h>

#include "data/paths.hpp"
#include "data/root_move/root_move.hpp"

namespace zv::shell {

namespace fs = std::filesystem;

std::vector<fs::path> unsettled_roots_left(const fs::path& root) {
  if (!data::move_pending()) return {};
  auto journal = data::pending_move_journal();
  // A journal read error, no journal, or one not marked complete gives none.
  if (!journal || !*journal || !(*journal)->complete) return {};
  const data::MoveJournal& move = **journal;
  // Recorded: the configuration names the root the move ends in (none for the default one).
  auto config = data::load_root_config();
  if (!config || config->custom_root.value_or("") != move.record.value_or("")) return {};
  struct stat here, there;
  // Same device and inode means the root and the journal's target are one folder, even when named
  // by different paths.
  if (::stat(root.c_str(), &here) != 0 || ::stat(move.target.c_str(), &there) != 0 ||
      here.st_dev != there.st_dev || here.st_ino != there.st_ino) {
    return {};
  }
  if (!move.source.is_absolute()) return {};
  return {move.source};
}

}  // namespace zv::shell
