#include "data/root_move/own_entries.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iostream>

#include "core/subprocess.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"
#include "data/birth_time.hpp"
#include "data/open_below.hpp"
#include "data/path_checks.hpp"
#include "data/root_move/written_file.hpp"

namespace zv::data {

namespace {

// Whether what stays of an item is a remnant: the item is the move's own and stays only for what
// lies below it that is not (or, `even_failed`, that the system would not remove), none of it a
// data root or on another mount.
bool is_remnant(const Removal& removal, bool even_failed) {
  return !removal.kept.empty() && std::ranges::none_of(removal.kept, [&](const KeptEntry& kept) {
    return kept.path.empty() || kept.anchored || (kept.failed && !even_failed);
  });
}

// The names a remnant of the item `item` may be set aside under: no item's, so no move takes it
// for the data of its root, and no clean-up of the program's removes it.
std::string aside_name(const std::string& item, int n) {
  return item + ".kept-after-move" + (n > 1 ? "-" + std::to_string(n) : std::string());
}

constexpr int kAsideNames = 100;

// Why an entry of a folder that cannot be opened stays: the folder, not the entry, is what
// cannot be read.
std::string unreadable_folder_text(const fs::path& folder, const std::string& error) {
  return "无法读取所在目录 " + quoted_path(folder) + "（" + error + "），未能删除，已保留";
}

int64_t ctime_ns(const struct stat& st) {
  return int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
}

// The change time of the file `name` of the open folder `dir_fd` while it is the entry `id` and
// holds what the move wrote, as `written` describes it; none otherwise. Its rename into place gave
// it a new change time: from then on a change to it gives it another.
std::optional<int64_t> written_as(int dir_fd, const std::string& name, const FileId& id,
                                  const WrittenFile& written) {
  UniqueFd fd(::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat before, after;
  if (!fd || ::fstat(fd.get(), &before) != 0 || !S_ISREG(before.st_mode) ||
      static_cast<uint64_t>(before.st_dev) != id.dev ||
      static_cast<uint64_t>(before.st_ino) != id.ino) {
    return std::nullopt;
  }
  auto now = read_written_file(fd.get());
  // Written to while it was read: not the content judged.
  if (!now || *now != written || ::fstat(fd.get(), &after) != 0 ||
      ctime_ns(after) != ctime_ns(before)) {
    return std::nullopt;
  }
  return ctime_ns(before);
}

}  // namespace

EntryJudge own_below(const std::optional<MoveEntries>& entries,
                     bool (MoveEntries::*is_own)(const EntryStatus&) const, std::string why) {
  return [&entries, is_own, why = std::move(why)](const EntryStatus& e) -> Status {
    if (entries && ((*entries).*is_own)(e)) return {};
    return fail(entries ? why : "迁移记录无法证明它属于该迁移，已保留");
  };
}

std::optional<fs::path> set_aside(int dir_fd, const fs::path& folder, const std::string& name,
                                  const FileId& id, const std::string& what, MoveReport& report) {
  const fs::path path = folder / name;
  auto stays = [&](const std::string& error) -> std::optional<fs::path> {
    std::cerr << "set aside " << path_text(path) << ": " << error << "\n";
    report.kept.push_back({path_text(path), what + "，未能改名（" + error + "），已保留", true});
    return std::nullopt;
  };
  for (int n = 1; n <= kAsideNames; ++n) {
    // Only the item judged goes aside: another swapped into its place is left as it is.
    struct stat st;
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !only_entry(id.dev, id.ino, "", id.born_ns)({st, birth_time_ns(dir_fd, name.c_str())})) {
      return std::nullopt;
    }
    const std::string aside = aside_name(name, n);
    if (::renameat2(dir_fd, name.c_str(), dir_fd, aside.c_str(), RENAME_NOREPLACE) == 0) {
      report.kept.push_back({path_text(folder / aside), "原为 " + path_text(path) + "：" + what +
                                                            "，已改名保留，不会作为数据使用"});
      return folder / aside;
    }
    if (errno != EEXIST) return stays(os_error_text(errno));
  }
  return stays("已有同名内容");
}

MoveReport remove_own_entries(const fs::path& folder,
                              const std::vector<std::pair<std::string, FileId>>& entries,
                              const RemoveRules& rules, const Remnant& remnant,
                              const std::map<std::string, WrittenFile>& written) {
  MoveReport report;
  // The root's own place may be a link (a root on another disk); nothing below it is followed.
  auto held = open_dir(folder, Links::Follow);
  if (!held) {
    // A folder that is not there holds nothing to remove. One that cannot be read is no item of
    // the move: what stays is each entry in it, for that reason.
    struct stat st;
    if (::lstat(folder.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) {
      std::cerr << "cleanup " << path_text(folder) << ": " << held.error() << "\n";
      const std::string why = unreadable_folder_text(folder, held.error());
      for (const auto& entry : entries) {
        report.kept.push_back({path_text(folder / entry.first), why, true});
      }
    }
    return report;
  }
  for (const auto& [name, id] : entries) {
    RemoveRules own = rules;
    // An item that is a file is judged as what lies below a folder item is: one changed in
    // place since (the same inode) is no longer the move's copy, and is the rest set aside.
    bool changed = false;
    const auto as_written = written.find(name);
    const std::optional<int64_t> proven =
        as_written == written.end() ? std::nullopt
                                    : written_as(held->get(), name, id, as_written->second);
    own.judge = [&changed, &proven, below = rules.below,
                 same = only_entry(id.dev, id.ino, "已不是迁移所记录的那一项，已保留", id.born_ns)](
                    const EntryStatus& e) -> Status {
      ZV_CHECK(same(e));
      if (!below || S_ISDIR(e.st.st_mode)) return {};
      // Unchanged since its content was found to be what the move wrote.
      if (proven && *proven == ctime_ns(e.st)) return {};
      Status own_file = below(e);
      changed = !own_file;
      return own_file;
    };
    Removal removal = remove_below(held->get(), name, own);
    fs::path path = folder / name;
    if (removal.removed()) report.removed.push_back(path_text(path));
    if (remnant.what && (changed || is_remnant(removal, remnant.even_failed))) {
      if (auto aside = set_aside(held->get(), folder, name, id, remnant.what, report)) {
        path = *aside;
      }
    }
    for (const auto& kept : removal.kept) {
      const std::string shown = path_text(kept.path.empty() ? path : path / kept.path);
      std::cerr << "cleanup " << shown << ": " << kept.why << "\n";
      report.kept.push_back({shown, kept.why, kept.failed});
    }
  }
  return report;
}

std::vector<std::pair<std::string, FileId>> identified(const std::vector<std::string>& names,
                                                       const std::map<std::string, FileId>& ids) {
  std::vector<std::pair<std::string, FileId>> out;
  for (const auto& name : names) {
    if (auto id = ids.find(name); id != ids.end()) out.emplace_back(name, id->second);
  }
  return out;
}

}  // namespace zv::data
