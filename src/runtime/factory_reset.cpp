#include "runtime/factory_reset.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "core/utf8.hpp"
#include "data/file_io.hpp"
#include "data/open_below.hpp"
#include "data/owned_places.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"
#include "data/remover.hpp"
#include "data/root_lease.hpp"
#include "data/root_move/root_move.hpp"
#include "runtime/process_control.hpp"

namespace zv::runtime {

namespace fs = std::filesystem;

namespace {

std::string joined(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : separator) + item;
  return out;
}

// `note`: what settling the records took back besides the items.
std::string summary(const std::vector<std::string>& cleaned, const std::string& note,
                    size_t stopped) {
  std::string text = cleaned.empty() && note.empty() ? "无需清理（已是初始状态）"
                     : cleaned.empty()               ? "已清理"
                                                     : "已清理: " + joined(cleaned, ", ");
  if (!note.empty()) text += " (" + note + ")";
  if (stopped > 0) text += " (已停止 " + std::to_string(stopped) + " 个进程)";
  return text;
}

}  // namespace

Result<std::string> factory_reset(const std::function<size_t()>& stop_all,
                                  const SettleRecords& settle_records) {
  ZV_TRY(lease, data::RootLease::for_root_change());
  // A move left part way goes first: its old copies would come back with the next move home.
  ZV_TRY(settled, data::settle_pending_move(lease.root()));
  const fs::path& root = lease.root();
  // What settling the records takes away of the items is the reset's doing too.
  std::vector<std::string> there;
  auto note_there = [&](const char* name) {
    if (data::entry_exists(root / name)) there.emplace_back(name);
  };
  for (const char* name : data::kResetDirNames) note_there(name);
  for (const char* name : data::kMovedFileNames) note_there(name);
  // Records naming this root's folders are settled while no one else can change it; a reset
  // refused above has settled nothing.
  const std::string note = settle_records ? settle_records(settled) : "";
  size_t stopped = stop_all();
  std::vector<std::string> cleaned, failures;
  auto root_fd = data::open_dir(root, data::Links::Follow);
  if (!root_fd) {
    // A root that is not there holds nothing to reset.
    if (!data::entry_exists(root)) {
      return summary(cleaned, note, stopped) + data::settled_note(settled);
    }
    return fail("部分重置失败: " + path_text(root) + ": " + root_fd.error());
  }
  // Each item goes whole, or says what of it stays: what is, or holds, a known data root, what
  // lies on another mount, what cannot be removed.
  auto reset = [&](const char* name) {
    data::Removal removal = data::remove_below(root_fd->get(), name);
    if (removal.removed() ||
        (!removal.present && std::find(there.begin(), there.end(), name) != there.end())) {
      cleaned.push_back(name);
    } else if (removal.present) {
      failures.push_back(std::string(name) + ": " + data::kept_text(removal));
    }
  };
  for (const char* name : data::kResetDirNames) reset(name);
  for (const char* name : data::kMovedFileNames) reset(name);

  if (!failures.empty()) {
    std::string tail = cleaned.empty() ? "" : " (已清理: " + joined(cleaned, ", ") + ")";
    return fail("部分重置失败: " + joined(failures, "; ") + tail + data::settled_note(settled));
  }
  return summary(cleaned, note, stopped) + data::settled_note(settled);
}

Result<std::string> factory_reset() {
  return factory_reset([] { return zelmorvin_stop_all_processes().size(); });
}

}  // namespace zv::runtime
