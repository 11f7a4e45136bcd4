#include "data/root_move.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "core/subprocess.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/file_helpers.hpp"
#include "data/file_io.hpp"
#include "data/file_pieces.hpp"
#include "data/free_space.hpp"
#include "data/open_below.hpp"
#include "data/output_path.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"
#include "data/root_info.hpp"
#include "data/root_lease.hpp"
#include "data/tree_walk.hpp"

namespace zv::data {

namespace {

constexpr const char* kMovedDirs[] = {"workspaces", "venv",    "runtime", "run",
                                      "logs",       "modules", "bin"};
constexpr const char* kMovedFiles[] = {"state.json", "cli.json"};
constexpr double kMiB = 1024.0 * 1024.0;

// Components as a path's own reading gives them: a trailing "/" or a "." in between changes
// nothing, links are not resolved.
std::vector<std::string> components(const fs::path& p) {
  std::vector<std::string> out;
  for (const auto& part : p) {
    std::string s = part.string();
    if (s.empty() || (s == "." && !out.empty())) continue;
    out.push_back(std::move(s));
  }
  return out;
}

bool same_path(const fs::path& a, const fs::path& b) {
  return components(a) == components(b);
}

std::string whole_mb(double mb) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", mb);
  return buf;
}

// The moved folder of the current root that `target` lies in, if any: copying a folder into
// itself would descend into its own output without end.
std::optional<std::string> moved_dir_containing(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  auto resolved_target = components(fs::weakly_canonical(target, ec));
  if (ec) resolved_target = components(target.lexically_normal());
  for (const char* name : kMovedDirs) {
    auto dir = components(fs::weakly_canonical(source / name, ec));
    if (ec) continue;
    if (resolved_target.size() >= dir.size() &&
        std::equal(dir.begin(), dir.end(), resolved_target.begin())) {
      return name;
    }
  }
  return std::nullopt;
}

std::string target_inside_message(const std::string& item) {
  return "目标路径位于当前数据目录的 " + item + " 文件夹内，无法迁移";
}

Status write_root_config(const std::optional<std::string>& custom_root) {
  fs::path default_root = default_root_dir();
  if (auto made = create_dirs(default_root); !made) {
    return fail("create default root dir failed: " + made.error());
  }
  Json config;
  config["custom_root"] = custom_root ? Json(*custom_root) : Json(nullptr);
  if (auto written = write_file_atomic(root_config_path(), to_pretty(config)); !written) {
    return fail("write root_config.json failed: " + written.error());
  }
  fs::path marker = default_root / "custom_root.txt";
  if (custom_root) {
    if (auto written = write_file(marker, *custom_root); !written) {
      return fail("write custom_root.txt failed: " + written.error());
    }
  } else {
    std::error_code ec;
    fs::remove(marker, ec);
  }
  return {};
}

Status prepare_new_root(const fs::path& root) {
  if (auto made = create_dirs(root); !made) return fail("无法创建目标目录: " + made.error());
  fs::path probe = root / ".zelmorvin_write_test";
  if (auto written = write_file(probe, "test"); !written) {
    return fail("目标目录无写入权限: " + written.error());
  }
  std::error_code ec;
  fs::remove(probe, ec);
  return {};
}

// Copies an open regular file (its content and permission bits) to a new file at `target`,
// streamed; `exclusive` (O_EXCL) refuses anything already there.
Status copy_open_file(int in_fd, const fs::path& target, int exclusive = 0) {
  struct stat st;
  if (::fstat(in_fd, &st) != 0) return fail(os_error_text(errno));
  const unsigned mode = st.st_mode & 07777;
  ZV_TRY(out, open_regular_file(target, O_WRONLY | O_CREAT | O_TRUNC | exclusive, Links::Refuse,
                                mode & 0700));
  FilePieces pieces(in_fd, static_cast<uint64_t>(st.st_size));
  for (;;) {
    ZV_TRY(piece, pieces.next());
    if (piece.empty()) break;
    ZV_CHECK(write_all(out.get(), piece));
  }
  if (::fchmod(out.get(), mode) != 0 || !out.close()) return fail(os_error_text(errno));
  return {};
}

// The folders missing on the way to a target (the target first), removed again unless kept,
// as long as they are empty: a refused move leaves no empty folder behind.
class MadeFolders {
 public:
  explicit MadeFolders(const fs::path& target) {
    for (fs::path p = target; !p.empty() && !entry_exists(p); p = p.parent_path()) {
      missing_.push_back(p);
      if (p == p.parent_path()) break;
    }
  }
  MadeFolders(const MadeFolders&) = delete;
  MadeFolders& operator=(const MadeFolders&) = delete;
  ~MadeFolders() {
    for (const auto& p : missing_) ::rmdir(p.c_str());
  }
  void keep() { missing_.clear(); }

 private:
  std::vector<fs::path> missing_;
};

struct Copied {
  std::vector<std::string> dirs;  // copied completely: safe to remove from the old root
  std::vector<std::string> files;
};

// Copies the regular file `name` of the open folder `dir_fd` to `target`, which must not exist
// yet. A link in the file's place is not followed.
Status copy_file_below(int dir_fd, const std::string& name, const fs::path& target) {
  ZV_TRY(in, open_regular_file_at(dir_fd, name, O_RDONLY, Links::Refuse));
  return copy_open_file(in.get(), target, O_EXCL);
}

// What is in the data root under `name`, its own kind (a link is a link, not what it names).
bool is_kind(int root_fd, const char* name, mode_t kind) {
  struct stat st;
  return ::fstatat(root_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_mode & S_IFMT) == kind;
}

Result<Copied> copy_items(const fs::path& source, const fs::path& target) {
  Copied copied;
  // An item with a link in its place is not a folder or file of this root: it is neither
  // copied nor removed, wherever it points.
  auto source_fd = open_dir(source, Links::Follow);
  if (!source_fd) return fail("read dir " + path_text(source) + ": " + source_fd.error());
  if (auto made = create_dirs(target); !made) return fail("无法创建目标目录: " + made.error());
  std::vector<std::string> errors;
  for (const char* name : kMovedDirs) {
    if (!is_kind(source_fd->get(), name, S_IFDIR) || path_exists(target / name)) continue;
    auto copy = copy_dir_recursive(source / name, target / name);
    if (!copy) {
      std::string text = std::string(name) + ": " + copy.error();
      std::cerr << "migrate dir " << text << "\n";
      if (std::string_view(name) == "workspaces") {
        std::error_code ec;
        fs::remove_all(target / name, ec);
        return fail("关键目录 " + std::string(name) +
                    " 复制失败，已中止迁移，配置未更改。错误: " + copy.error());
      }
      errors.push_back(std::move(text));
      continue;
    }
    if (copy->complete) copied.dirs.push_back(name);
  }
  for (const char* name : kMovedFiles) {
    if (!is_kind(source_fd->get(), name, S_IFREG) || path_exists(target / name)) continue;
    if (auto done = copy_file_below(source_fd->get(), name, target / name); !done) {
      std::cerr << "migrate file " << name << ": " << done.error() << "\n";
      errors.push_back(std::string(name) + ": " + done.error());
      continue;
    }
    copied.files.push_back(name);
  }
  if (!errors.empty()) {
    std::cerr << "migration completed with " << errors.size() << " non-critical errors\n";
  }
  if (!path_is_dir(target)) {
    return fail("迁移完成后目标目录不可访问，未更改配置。请检查磁盘连接后重试。");
  }
  return copied;
}

void remove_copied(const fs::path& source, const Copied& copied) {
  for (const auto& name : copied.dirs) {
    std::error_code ec;
    fs::remove_all(source / name, ec);
    if (ec) {
      std::cerr << "cleanup old " << path_text(source / name) << ": " << os_error_text(ec.value())
                << "\n";
    }
  }
  for (const auto& name : copied.files) {
    std::error_code ec;
    fs::remove(source / name, ec);
  }
}

}  // namespace

void to_json(Json& j, const MigrateEntry& e) {
  j = Json::object();
  j["name"] = e.name;
  j["sizeMb"] = e.size_mb;
  j["existsAtTarget"] = e.exists_at_target;
  j["isDir"] = e.is_dir;
}

void to_json(Json& j, const MigratePreflightInfo& info) {
  j = Json::object();
  j["sourcePath"] = info.source_path;
  j["sourceSizeMb"] = info.source_size_mb;
  j["targetPath"] = info.target_path;
  j["targetFreeMb"] = info.target_free_mb;
  j["entries"] = info.entries;
  j["canMigrate"] = info.can_migrate;
  j["reason"] = info.reason;
}

std::mutex& root_config_lock() {
  static std::mutex ROOT_CONFIG_LOCK;
  return ROOT_CONFIG_LOCK;
}

double free_space_mb(const fs::path& target) {
  fs::path probe = target;
  if (!path_exists(target) && target.has_parent_path() && target.parent_path() != target) {
    probe = target.parent_path();
  }
  auto free = free_space_bytes(probe);
  return free ? static_cast<double>(*free) / kMiB : 0;
}

Result<MigratePreflightInfo> preflight_migrate_root(
    const std::string& target_path, const std::function<double(const fs::path&)>& free_space) {
  std::string trimmed(trim_unicode(target_path));
  fs::path target(trimmed);
  if (!target.is_absolute()) return fail("请使用绝对路径");
  fs::path source = zelmorvin_root_dir();
  MigratePreflightInfo info;
  info.source_path = path_text(source);
  info.target_path = trimmed;
  if (same_path(source, target)) {
    info.reason = "目标路径与当前路径相同";
    return info;
  }
  if (auto refused = checked_data_root(trimmed); !refused) {
    info.reason = refused.error();
    return info;
  }

  uint64_t total = 0;
  auto add = [&](const std::string& name, uint64_t bytes, bool is_dir) {
    total += bytes;
    info.entries.push_back(
        {name, static_cast<double>(bytes) / kMiB, path_exists(target / name), is_dir});
  };
  for (const char* name : kMovedDirs) {
    if (path_is_dir(source / name)) add(name, dir_size_bytes(source / name), true);
  }
  for (const char* name : kMovedFiles) {
    if (!path_is_file(source / name)) continue;
    std::error_code ec;
    uintmax_t size = fs::file_size(source / name, ec);
    add(name, ec ? 0 : static_cast<uint64_t>(size), false);
  }
  info.source_size_mb = static_cast<double>(total) / kMiB;
  // A path with a NUL character names nothing the system can measure.
  info.target_free_mb = trimmed.find('\0') == std::string::npos ? free_space(target) : 0;

  double need = 1.1 * info.source_size_mb;
  bool any_at_target = false;
  for (const auto& e : info.entries) any_at_target = any_at_target || e.exists_at_target;
  if (info.entries.empty()) {
    info.reason = "当前数据目录为空，无需迁移";
  } else if (auto inside = moved_dir_containing(source, target)) {
    info.reason = target_inside_message(*inside);
  } else if (info.target_free_mb > 100 + need) {
    info.can_migrate = true;
    info.reason = any_at_target ? "目标路径已存在部分数据，已有数据将被跳过" : "可以迁移";
  } else {
    info.reason = "目标磁盘空间不足（需要 " + whole_mb(need) + " MB，可用 " +
                  whole_mb(info.target_free_mb) + " MB）";
  }
  return info;
}

Result<CopyOutcome> copy_dir_recursive(const fs::path& source, const fs::path& destination) {
  // The folder itself and everything below it are opened without following links, so nothing
  // from outside the folder can be carried into the copy.
  auto source_fd = open_dir(source, Links::Refuse);
  if (!source_fd) return fail("read dir " + path_text(source) + ": " + source_fd.error());
  // Links are not reproduced, so none is followed: each folder is copied once, under its name.
  const WalkRules rules{.files_through_links = false};
  // A first walk only counts and measures: a tree past the budget or the free space is refused
  // before anything is created, without holding a list of its entries.
  uint64_t bytes = 0;
  ZV_CHECK(visit_tree(source_fd->get(), source, rules,
                      [&](const WalkEntry& e, const WalkPlace&) -> Status {
                        bytes += e.size;
                        return {};
                      }));
  fs::path measured = path_exists(destination) ? destination : destination.parent_path();
  if (auto free = free_space_bytes(measured); free && bytes > *free) {
    return fail("not enough space at " + path_text(destination) + ": " +
                std::to_string(bytes >> 20) + " MiB to copy, " + std::to_string(*free >> 20) +
                " MiB free");
  }
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return fail("create dir " + path_text(destination) + ": " + os_error_text(ec.value()));

  CopyOutcome outcome;
  ZV_CHECK(visit_tree(
      source_fd->get(), source, rules, [&](const WalkEntry& e, const WalkPlace& place) -> Status {
        fs::path target = e.relative.empty() ? destination : destination / e.relative;
        switch (e.kind) {
          case WalkEntry::Kind::Dir:
            fs::create_directories(target, ec);
            if (ec) {
              return fail("create dir " + path_text(target) + ": " + os_error_text(ec.value()));
            }
            if (e.list_error) {
              return fail("read dir " + path_text(e.path) + ": " + os_error_text(e.list_error));
            }
            break;
          case WalkEntry::Kind::File: {
            auto in = open_walked_file(e, place);
            Status copied =
                in ? copy_open_file(in->get(), target) : Status(std::move(in).take_error());
            if (!copied) {
              std::cerr << "copy file " << path_text(e.path) << " -> " << path_text(target) << ": "
                        << copied.error() << "\n";
              outcome.complete = false;
            }
            break;
          }
          case WalkEntry::Kind::Skipped:
            // Links and special files are not reproduced; what only they hold stays in the
            // source.
            outcome.complete = false;
            break;
        }
        return {};
      }));
  return outcome;
}

Result<Json> set_custom_root_dir(const std::optional<std::string>& path, bool migrate,
                                 const RootInUseCheck& in_use) {
  std::lock_guard lock(root_config_lock());
  std::optional<std::string> new_root;
  if (path) {
    std::string trimmed(trim_unicode(*path));
    if (!trimmed.empty()) new_root = trimmed;
  }
  if (new_root) ZV_CHECK(checked_data_root(*new_root));
  // Writers wait from here until the old root's copied items are gone, so none of their writes
  // lands in the old root after its copy.
  ZV_TRY(move_lease, RootLease::for_move());
  // The root in use comes from this file: one that cannot be read must not be replaced.
  ZV_CHECK(load_root_config());

  const fs::path& source = move_lease.root();
  fs::path target = new_root ? fs::path(*new_root) : default_root_dir();
  bool copy = migrate && !same_path(source, target) && path_exists(source);
  // Refused before anything is created, so a refused target leaves no folder behind.
  if (copy) {
    if (auto inside = moved_dir_containing(source, target)) {
      return fail(target_inside_message(*inside));
    }
    if (in_use) ZV_CHECK(in_use(source));
  }
  // A move refused or failed before the choice is recorded takes back the folders it made.
  MadeFolders made(target);
  if (new_root) ZV_CHECK(prepare_new_root(*new_root));

  std::optional<Copied> copied;
  if (copy) {
    ZV_TRY(done, copy_items(source, target));
    copied = std::move(done);
  }

  ZV_CHECK(write_root_config(new_root));
  made.keep();
  if (copied) remove_copied(source, *copied);
  return get_root_dir_info();
}

}  // namespace zv::data
