#include "shell/unsettled_move.hpp"

#include <sys/stat.h>

#include "data/file_io.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"
#include "data/root_move_journal.hpp"
#include "data/strict_json.hpp"

namespace zv::shell {

namespace fs = std::filesystem;

std::vector<fs::path> unsettled_roots_left(const fs::path& root) {
  if (!data::move_pending()) return {};
  auto text = data::read_file_if_present(data::default_root_dir() / data::kMoveJournalName,
                                         {.max_bytes = data::kSmallFileCap});
  if (!text || !*text) return {};
  auto j = data::parse_json_strict(**text);
  if (!j || !j->is_object()) return {};
  const Json source = j->value("source", Json()), target = j->value("target", Json());
  const Json record = j->value("record", Json());
  if (!source.is_string() || !target.is_string() || j->value("complete", Json()) != true ||
      !(record.is_null() || record.is_string())) {
    return {};
  }
  // Recorded: the configuration names the root the move ends in (none for the default one).
  const std::string recorded = record.is_string() ? record.get<std::string>() : "";
  auto config = data::load_root_config();
  if (!config || config->custom_root.value_or("") != recorded) return {};
  struct stat here, there;
  if (::stat(root.c_str(), &here) != 0 || ::stat(target.get<std::string>().c_str(), &there) != 0 ||
      here.st_dev != there.st_dev || here.st_ino != there.st_ino) {
    return {};
  }
  const fs::path left(source.get<std::string>());
  if (!left.is_absolute()) return {};
  return {left};
}

}  // namespace zv::shell
