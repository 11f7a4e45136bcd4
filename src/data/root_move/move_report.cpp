/*
 * Merges what a move and the settling before it removed and kept, and turns the kept entries into
 * text for failure messages and answers.
 */
#include "data/root_move/move_report.hpp"

#include <algorithm>

namespace zv::data {

void MoveReport::add(MoveReport other) {
  removed.insert(removed.end(), other.removed.begin(), other.removed.end());
  kept.insert(kept.end(), other.kept.begin(), other.kept.end());
}

bool MoveReport::failed() const {
  return std::any_of(kept.begin(), kept.end(), [](const KeptEntry& k) { return k.failed; });
}

std::string MoveReport::kept_text() const {
  std::string text;
  for (const auto& entry : kept) {
    // "; " goes only between entries, so two entries give "a: x; b: y".
    text += (text.empty() ? "" : "; ") + entry.path + ": " + entry.why;
  }
  return text;
}

std::string settled_note(const MoveReport& report) {
  // Empty when nothing was kept, so the note can be appended to any answer as it is.
  if (report.kept.empty()) return "";
  return " (上次数据目录迁移留下的以下内容已保留: " + report.kept_text() + ")";
}

}  // namespace zv::data
