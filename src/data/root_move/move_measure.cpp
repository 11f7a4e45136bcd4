#include "data/root_move/move_measure.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <string_view>

#include "core/size_text.hpp"
#include "core/utf8.hpp"
#include "data/free_space.hpp"
#include "data/open_below.hpp"
#include "data/owned_places.hpp"
#include "data/path_checks.hpp"
#include "data/tree_walk.hpp"

namespace zv::data {

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// The nearest of `target` and the folders above it that exists (links followed, as the move's
// making of the folders follows them); none when not even the top one is there.
std::optional<fs::path> nearest_existing(const fs::path& target) {
  for (fs::path p = target; !p.empty(); p = p.parent_path()) {
    if (path_exists(p)) return p;
    if (p == p.parent_path()) break;
  }
  return std::nullopt;
}

size_t depth_of(std::string_view relative) {
  return relative.empty() ? 0 : 1 + static_cast<size_t>(std::ranges::count(relative, '/'));
}

}  // namespace

void MoveMeasure::add(const MoveMeasure& other) {
  bytes += other.bytes;
  if (other.longest.size() > longest.size()) longest = other.longest;
  if (too_deep.empty()) too_deep = other.too_deep;
}

Result<MoveMeasure> measure_move_item(int root_fd, const fs::path& root, const std::string& name,
                                      bool is_dir) {
  MoveMeasure measure{.longest = name};
  if (!is_dir) {
    struct stat st;
    if (::fstatat(root_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      measure.bytes = static_cast<uint64_t>(st.st_size);
    }
    return measure;
  }
  auto item = open_dir_below(root_fd, name);
  if (!item) return measure;  // the copy says why it cannot read it
  const WalkRules rules{
      // A folder past the depth the copy handles is not entered: the move refuses it.
      .enter =
          [&](std::string_view relative) {
            if (depth_of(relative) <= kMaxMoveDepth) return true;
            if (measure.too_deep.empty()) measure.too_deep = name + "/" + std::string(relative);
            return false;
          },
      .files_through_links = false};
  ZV_CHECK(visit_tree(item->get(), root / name, rules,
                      [&](const WalkEntry& e, const WalkPlace&) -> Status {
                        measure.bytes += e.size;
                        if (name.size() + 1 + e.relative.size() > measure.longest.size()) {
                          measure.longest = name + "/" + e.relative;
                        }
                        return {};
                      }));
  return measure;
}

double free_space_mb(const fs::path& target) {
  // The move makes every missing folder on the way: they take the room of the nearest one there.
  const std::optional<fs::path> probe = nearest_existing(target);
  if (!probe) return 0;
  auto free = free_space_bytes(*probe);
  return free ? static_cast<double>(*free) / kMiB : 0;
}

double needed_free_mb(uint64_t bytes) {
  return 100 + 1.1 * (static_cast<double>(bytes) / kMiB);
}

Status refuse_move_measure(const fs::path& target, const MoveMeasure& measure, double free_mb) {
  // Every path the move writes lies in its staging folder first, the longest one deepest.
  const size_t longest = target.native().size() + 1 + std::string_view(kMoveStagingName).size() +
                         1 + measure.longest.size();
  if (longest >= PATH_MAX) {
    return fail("目标路径过长：迁移会写入长达 " + std::to_string(longest) +
                " 字节的路径，超过系统允许的 " + std::to_string(PATH_MAX - 1) + " 字节（如 " +
                quoted_path(target / measure.longest) + "），未做任何更改。请选择更短的目标路径。");
  }
  if (!measure.too_deep.empty()) {
    return fail("数据目录中的 " + quoted_path(measure.too_deep) + " 的文件夹层级超过 " +
                std::to_string(kMaxMoveDepth) + " 层，迁移无法处理，未做任何更改。");
  }
  const double need = needed_free_mb(measure.bytes);
  if (free_mb > need) return {};
  auto shown = [](double mb) { return size_text(static_cast<uint64_t>(mb * kMiB)); };
  return fail("目标磁盘空间不足（需要 " + shown(need) + "，可用 " + shown(free_mb) + "）");
}

std::string move_item_failed(const std::string& name, bool is_dir, const std::string& error) {
  return std::string(is_dir ? "关键目录 " : "关键文件 ") + name +
         " 复制失败，已中止迁移，配置未更改。错误: " + error;
}

}  // namespace zv::data
