#pragma once
// What a move, or the settling of one, removed and kept (with why), each by its path.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/remover.hpp"

namespace zv::data {

struct MoveReport {
  std::vector<std::string> removed;
  std::vector<KeptEntry> kept;
  // The root a recorded move into the root in use left, where this settling finished that move.
  std::optional<std::filesystem::path> moved_from;
  void add(MoveReport other);
  // Something stays because the system refused to remove it.
  bool failed() const;
  // "path: why" for each kept entry, joined with "; ".
  std::string kept_text() const;
};

// What the settling left, for the answer of such an operation: empty when nothing stayed.
std::string settled_note(const MoveReport& report);

}  // namespace zv::data
