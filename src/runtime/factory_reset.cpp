#include "runtime/factory_reset.hpp"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "core/subprocess.hpp"
#include "data/file_helpers.hpp"
#include "data/known_roots.hpp"
#include "data/open_below.hpp"
#include "data/owned_places.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"
#include "data/root_lease.hpp"
#include "runtime/process_control.hpp"

namespace zv::runtime {

namespace fs = std::filesystem;

namespace {

std::string joined(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : separator) + item;
  return out;
}

}  // namespace

Result<std::string> factory_reset(const std::function<size_t()>& stop_all) {
  ZV_TRY(lease, data::RootLease::for_writer());
  size_t stopped = stop_all();
  fs::path root = data::zelmorvin_root_dir();
  std::vector<std::string> cleaned, failures;
  auto root_fd = data::open_dir(root, data::Links::Follow);
  for (const char* name : data::kResetDirNames) {
    if (!data::entry_exists(root / name)) continue;
    // A folder that is, or holds, a known data root stays, as in every clean-up.
    Status removed = root_fd ? data::refuse_removing_a_known_root(root_fd->get(), name) : Status{};
    if (removed) removed = data::force_remove_dir(root / name);
    if (removed) {
      cleaned.push_back(name);
    } else {
      failures.push_back(std::string(name) + ": " + removed.error());
    }
  }
  for (const char* name : data::kMovedFileNames) {
    if (!data::entry_exists(root / name)) continue;
    if (::unlink((root / name).c_str()) == 0) {
      cleaned.push_back(name);
    } else {
      failures.push_back(std::string(name) + ": " + os_error_text(errno));
    }
  }

  if (!failures.empty()) {
    std::string tail = cleaned.empty() ? "" : " (已清理: " + joined(cleaned, ", ") + ")";
    return fail("部分重置失败: " + joined(failures, "; ") + tail);
  }
  std::string summary =
      cleaned.empty() ? "无需清理（已是初始状态）" : "已清理: " + joined(cleaned, ", ");
  if (stopped > 0) summary += " (已停止 " + std::to_string(stopped) + " 个进程)";
  return summary;
}

Result<std::string> factory_reset() {
  return factory_reset([] { return zelmorvin_stop_all_processes().size(); });
}

}  // namespace zv::runtime
