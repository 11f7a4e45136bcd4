#include "shell/cli_wrappers.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "core/home.hpp"
#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/file_helpers.hpp"
#include "data/file_io.hpp"
#include "data/open_below.hpp"
#include "data/owned_identity.hpp"
#include "data/owned_places.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"
#include "data/real_dirs.hpp"
#include "data/remover.hpp"
#include "data/root_lease.hpp"
#include "data/walked_path.hpp"
#include "shell/shell_quoting.hpp"

namespace zv::shell {
namespace {

constexpr std::string_view kWrapperMark = "# Zelmorvin CLI wrapper - managed by Zelmorvin Desktop";

bool valid_name(const std::string& name) {
  for (unsigned char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

fs::path cli_json_path() {
  return data::zelmorvin_root_dir() / data::kCliConfigName;
}

// Where cli.json records what a registration did to the profiles besides its block.
constexpr const char* kBreaksKey = "lineBreaksAdded";
constexpr const char* kCreatedKey = "createdProfiles";

// What the wrapper folder holds under a recorded name: nothing, something that is no wrapper
// of ours (a link, a folder, a large file, a file without our mark), or one of ours as it was
// read.
struct WrapperFile {
  enum class Found { Missing, NotOurs, Ours } found = Found::Missing;
  struct stat st {};
};

// The entry `name` of the wrapper folder `bin_fd`, judged by what was read through it; one that
// cannot be looked at may be ours, and is an error.
Result<WrapperFile> our_wrapper(int bin_fd, const std::string& name) {
  WrapperFile file;
  if (::fstatat(bin_fd, name.c_str(), &file.st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return file;
    return fail(os_error_text(errno));
  }
  file.found = WrapperFile::Found::NotOurs;
  if (!S_ISREG(file.st.st_mode) || static_cast<uint64_t>(file.st.st_size) > data::kSmallFileCap) {
    return file;
  }
  ZV_TRY(fd, data::open_file_below(bin_fd, name));
  ZV_TRY(text, read_open_file(fd.get(), data::kSmallFileCap));
  if (::fstat(fd.get(), &file.st) != 0) return fail(os_error_text(errno));
  size_t first_end = text.find('\n');
  if (first_end == std::string::npos) return file;
  std::string_view second = std::string_view(text).substr(first_end + 1);
  if (second.substr(0, second.find('\n')) == kWrapperMark) file.found = WrapperFile::Found::Ours;
  return file;
}

// A judge that lets only the entry of status `st` go.
data::EntryJudge is_entry(const struct stat& st) {
  return data::only_entry(st.st_dev, st.st_ino, "删除前已被替换，已保留");
}

// Removes the recorded wrappers that are ours from the folder registration writes them to,
// <root>/bin, then the folder once nothing else is in it; answers what went and what stayed, for
// the answer's end. The folder cli.json names is never looked into: the file may have been
// edited by hand. A wrapper of ours that cannot be removed ends it, saying why.
Result<std::string> remove_wrappers(const CliConfig& config, const fs::path& root) {
  const fs::path bin_dir = root / data::kBinDirName;
  std::vector<std::string> removed, kept;
  auto root_fd = data::open_dir(root, data::Links::Follow);
  if (!root_fd) return fail("删除 " + path_text(bin_dir) + " 失败: " + root_fd.error());
  auto bin = data::open_dir_below(root_fd->get(), data::kBinDirName);
  struct stat bin_st {};
  if (bin && ::fstat(bin->get(), &bin_st) != 0) bin = fail(os_error_text(errno));
  if (!bin) {
    if (data::entry_exists(bin_dir)) kept.push_back(path_text(bin_dir) + ": " + bin.error());
  } else {
    for (const auto& name : config.commands) {
      if (name.empty() || !valid_name(name)) continue;
      const std::string shown = path_text(bin_dir / name);
      auto file = our_wrapper(bin->get(), name);
      if (!file) return fail("删除 " + shown + " 失败: " + file.error());
      if (file->found == WrapperFile::Found::NotOurs) {
        kept.push_back(shown + ": 不是本程序写入的命令包装，已保留");
      }
      if (file->found != WrapperFile::Found::Ours) continue;
      data::Removal wrapper = data::remove_below(bin->get(), name, {.judge = is_entry(file->st)});
      if (!wrapper.removed()) return fail("删除 " + shown + " 失败: " + data::kept_text(wrapper));
      removed.push_back(shown);
    }
    data::Removal folder = data::remove_below(root_fd->get(), data::kBinDirName,
                                              {.judge = is_entry(bin_st), .only_when_empty = true});
    if (folder.removed()) {
      removed.push_back(path_text(bin_dir));
    } else if (folder.present) {
      kept.push_back(path_text(bin_dir) + ": " + data::kept_text(folder));
    }
  }
  // A folder recorded elsewhere is the user's, or an old root's: it is said, and left as it is.
  // A wrapper folder that was not opened (a link in its place) is what its path leads to, and
  // was said already.
  if (!bin && ::stat(bin_dir.c_str(), &bin_st) != 0) bin_st = {};
  struct stat recorded;
  if (::stat(config.bin_dir.c_str(), &recorded) == 0 &&
      (recorded.st_dev != bin_st.st_dev || recorded.st_ino != bin_st.st_ino)) {
    kept.push_back(path_text(config.bin_dir) + ": 不是本程序的命令目录 " + path_text(bin_dir) +
                   "，其中的内容未删除");
  }
  auto joined = [](const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : separator) + part;
    return out;
  };
  return (removed.empty() ? "" : " (已删除: " + joined(removed, ", ") + ")") +
         (kept.empty() ? "" : " (已保留: " + joined(kept, "; ") + ")");
}

Json record_json(const ProfileRecord& record) {
  Json breaks = Json::object();
  for (const auto& [profile, at] : record.added_breaks) breaks[profile] = at;
  return breaks;
}

ProfileRecord read_record(const Json& j) {
  ProfileRecord record;
  // Optional: a record without them (or with wrong ones) only keeps what we added.
  if (auto it = j.find(kBreaksKey); it != j.end() && it->is_object()) {
    for (const auto& [profile, at] : it->items()) {
      if (at.is_number_unsigned()) record.added_breaks[profile] = at.get<size_t>();
    }
  }
  if (auto it = j.find(kCreatedKey); it != j.end() && it->is_array()) {
    for (const auto& profile : *it) {
      if (profile.is_string()) record.created.push_back(profile.get<std::string>());
    }
  }
  return record;
}

// The data root's wrapper folder as cli.json records it, so that its block is found again by
// that record.
fs::path own_bin_dir(const fs::path& root) {
  std::error_code ec;
  const fs::path bin_dir = root / data::kBinDirName;
  const fs::path absolute = fs::absolute(bin_dir, ec);
  return ec ? bin_dir : absolute;
}

// The wrapper folder cli.json records, when its block may be this root's: the folder of this
// root, or of a place the root was moved away from. A folder of another data root with a
// registration of its own (cli.json edited by hand, or copied from there) is that root's, and
// so is its block; a relative one names no place of its own, and one that cannot be looked at
// may be another root's.
std::optional<fs::path> recorded_bin_dir(const CliConfig& config, const fs::path& root) {
  const fs::path recorded(config.bin_dir);
  if (!recorded.is_absolute()) return std::nullopt;
  const data::WalkedPath at = data::walk_path(recorded.parent_path(), data::PathKind::Folder);
  if (at.kernel_tree || at.error) return std::nullopt;
  if (!at.missing.empty()) return recorded;  // moved away
  const data::WalkedPath own =
      data::walk_path(own_bin_dir(root).parent_path(), data::PathKind::Folder);
  const auto id = data::identity_of(at.folder.get());
  if (!id) return std::nullopt;
  if (own.missing.empty() && !own.error && id == data::identity_of(own.folder.get())) {
    return recorded;
  }
  struct stat st;
  if (::fstatat(at.folder.get(), data::kCliConfigName, &st, AT_SYMLINK_NOFOLLOW) == 0 ||
      errno != ENOENT) {
    return std::nullopt;
  }
  return recorded;
}

}  // namespace

void to_json(Json& j, const CliStatus& s) {
  j = Json::object();
  j["registeredCommands"] = s.registered_commands;
  j["inPath"] = s.in_path;
  j["binDir"] = s.bin_dir;
}

std::optional<CliConfig> read_cli_config() {
  std::string text;
  // A managed file of a few hundred bytes: never followed through a link, never read past the
  // small-file cap (a sparse or endless file would eat memory).
  if (!data::read_text_strict(cli_json_path(), text,
                              {.max_bytes = data::kSmallFileCap, .links = data::Links::Refuse})) {
    return std::nullopt;
  }
  auto parsed = parse_json(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& j = *parsed;
  auto has = [&](const char* k) { return j.contains(k); };
  if (!has("commands") || !has("addToPath") || !has("binDir") || !has("installedAt")) {
    return std::nullopt;
  }
  if (!j["commands"].is_array() || !j["addToPath"].is_boolean() || !j["binDir"].is_string() ||
      !j["installedAt"].is_string()) {
    return std::nullopt;
  }
  CliConfig c;
  for (const auto& name : j["commands"]) {
    if (!name.is_string()) return std::nullopt;
    c.commands.push_back(name.get<std::string>());
  }
  c.add_to_path = j["addToPath"].get<bool>();
  c.bin_dir = j["binDir"].get<std::string>();
  c.installed_at = j["installedAt"].get<std::string>();
  c.profiles = read_record(j);
  return c;
}

Result<fs::path> cli_backend_exe_path() {
  fs::path server = data::bundled_backend_dir() / "zelmorvin-server";
  fs::path venv = data::venv_dir() / "bin";
  std::error_code ec;
  for (const fs::path& p : {server, venv / "python3", venv / "python"}) {
    if (fs::exists(p, ec)) return p;
  }
  std::cerr << "[cli_backend_exe_path] not found. checked:\n  bundled: " << server.string()
            << "\n  venv: " << (venv / "python").string() << "\n";
  return fail("未找到后端可执行文件（zelmorvin-server 或 venv python）\n已检查: " +
              path_text(server) + " | " + path_text(venv / "python"));
}

Result<std::string> register_cli(const std::vector<std::string>& commands, bool add_to_path) {
  if (commands.empty()) return fail("至少需要选择一个命令名称");
  for (const auto& name : commands) {
    if (!valid_name(name)) return fail("命令名 '" + name + "' 包含非法字符");
  }
  // Both held until cli.json and the profiles are written too.
  ZV_TRY(lease, data::RootLease::for_writer());
  ZV_TRY(cli_lock, lock_cli_work(lease.root()));
  const fs::path bin_dir = lease.root() / data::kBinDirName;
  const fs::path recorded_bin = own_bin_dir(lease.root());
  // Where the block stays from an earlier registration, so does the record of what came with
  // it.
  const auto earlier = read_cli_config();
  ProfileRecord profiles = earlier ? earlier->profiles : ProfileRecord{};
  // Every profile is read and made ready before anything is written, so one that cannot take
  // the block refuses the registration with nothing changed.
  std::optional<ProfileBlockEdits> blocks;
  if (add_to_path) {
    std::optional<fs::path> earlier_bin;
    if (earlier) earlier_bin = recorded_bin_dir(*earlier, lease.root());
    ZV_TRY(planned, ProfileBlockEdits::adding(recorded_bin, profiles, earlier_bin));
    profiles = planned.record();
    blocks.emplace(std::move(planned));
  }
  if (auto made = data::real_dir_below(lease.root(), data::kBinDirName); !made) {
    return fail("创建 bin 目录失败: " + made.error());
  }
  ZV_TRY(target, cli_backend_exe_path());
  bool is_server = target.filename() == "zelmorvin-server";
  // An interpreter target runs the backend's module, so the wrapper takes the server's arguments.
  ZV_TRY(program, shell_value(path_text(target)));
  std::string exec_line = "exec " + program + (is_server ? "" : " -m zelmorvin.main") + " \"$@\"\n";
  std::string wrapper = "#!/bin/sh\n" + std::string(kWrapperMark) + "\n" + exec_line;
  for (const auto& name : commands) {
    fs::path file = bin_dir / name;
    // The wrapper is ours: a link in its place is refused, never written through and chmodded.
    if (auto w = data::write_file(file, wrapper, 0666, data::Links::Refuse); !w) {
      return fail("写入 " + path_text(file) + " 失败: " + w.error());
    }
    if (::chmod(file.c_str(), 0755) != 0) {
      return fail("chmod " + path_text(file) + " 失败: " + os_error_text(errno));
    }
  }
  Json config;
  config["commands"] = commands;
  config["addToPath"] = add_to_path;
  config["binDir"] = path_text(recorded_bin);
  config["installedAt"] = std::to_string(std::max<long long>(0, std::time(nullptr)));
  auto config_text = [&](const ProfileRecord& record) {
    config.erase(kBreaksKey);
    config.erase(kCreatedKey);
    if (!record.added_breaks.empty()) config[kBreaksKey] = record_json(record);
    if (!record.created.empty()) config[kCreatedKey] = record.created;
    return to_pretty(config, data::kSmallFileCap);
  };
  auto text = config_text(profiles);
  if (!text) return fail("写入 cli.json 失败: " + text.error());
  // The record goes before the profiles: a registration killed while it writes them is
  // recorded, so an unregistration takes away what it wrote. A failed one puts it back.
  const fs::path record = lease.root() / data::kCliConfigName;
  auto previous = data::read_file_if_present(
      record, {.max_bytes = data::kSmallFileCap, .links = data::Links::Refuse});
  if (auto w = data::write_file_atomic(record, *text); !w) {
    return fail("写入 cli.json 失败: " + w.error());
  }
  if (blocks) {
    if (auto w = blocks->apply(); !w) {
      if (previous && *previous) {
        (void)data::write_file_atomic(record, **previous);
      } else {
        std::error_code ec;
        fs::remove(record, ec);
      }
      return std::move(w).take_error();
    }
    // A profile that changed meanwhile had the block added to its new text, which may have
    // taken a line break or a new file of ours otherwise.
    if (blocks->record() != profiles) {
      text = config_text(blocks->record());
      if (!text) return fail("写入 cli.json 失败: " + text.error());
      if (auto w = data::write_file_atomic(record, *text); !w) {
        return fail("写入 cli.json 失败: " + w.error());
      }
    }
  }
  std::string joined;
  for (size_t i = 0; i < commands.size(); ++i) joined += (i ? ", " : "") + commands[i];
  return "CLI 命令已注册: " + joined + (add_to_path ? " (已添加到 PATH)" : "");
}

CliStatus get_cli_status() {
  CliStatus status;
  auto config = read_cli_config();
  if (!config) {
    status.bin_dir = path_text(data::zelmorvin_root_dir() / data::kBinDirName);
    return status;
  }
  const fs::path root = data::zelmorvin_root_dir();
  const fs::path bin_dir = recorded_bin_dir(*config, root).value_or(own_bin_dir(root));
  status.bin_dir = path_text(bin_dir);
  std::error_code ec;
  for (const auto& name : config->commands) {
    // A name that is no wrapper's (edited in by hand) names no file in the folder.
    if (name.empty() || !valid_name(name)) continue;
    if (fs::exists(fs::symlink_status(bin_dir / name, ec))) {
      status.registered_commands.push_back(name);
    }
  }
  auto home = home_dir();
  if (!home) return status;
  // Only this root's block counts: another root's puts another folder on PATH.
  if (profiles_hold_block(*home, bin_dir)) {
    status.in_path = true;
    return status;
  }
  if (const char* path = std::getenv("PATH")) {
    std::string p(path);
    size_t start = 0;
    for (;;) {
      size_t end = p.find(':', start);
      if (p.substr(start, end == std::string::npos ? end : end - start) == status.bin_dir) {
        status.in_path = true;
        break;
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return status;
}

Result<std::string> unregister_cli() {
  ZV_TRY(lease, data::RootLease::for_writer());
  ZV_TRY(cli_lock, lock_cli_work(lease.root()));
  auto config = read_cli_config();
  if (!config) return fail("未找到 CLI 配置");
  // Every profile is read and its change made ready before anything goes, so a profile that
  // cannot be changed leaves the wrappers, the blocks and cli.json together.
  std::optional<ProfileBlockEdits> blocks;
  if (config->add_to_path) {
    ZV_TRY(planned, ProfileBlockEdits::removing(own_bin_dir(lease.root()), config->profiles,
                                                recorded_bin_dir(*config, lease.root())));
    blocks.emplace(std::move(planned));
  }
  // What cannot be removed is reported and cli.json stays, so a later unregistration can
  // finish.
  ZV_TRY(wrappers, remove_wrappers(*config, lease.root()));
  if (blocks) ZV_CHECK(blocks->apply());
  const fs::path record = lease.root() / data::kCliConfigName;
  if (::unlink(record.c_str()) != 0 && errno != ENOENT) {
    return fail("删除 cli.json 失败: " + os_error_text(errno));
  }
  return "CLI 命令已注销" + wrappers;
}

}  // namespace zv::shell
