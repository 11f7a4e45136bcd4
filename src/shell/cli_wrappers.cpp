#include "shell/cli_wrappers.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string_view>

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
#include "shell/profile_blocks.hpp"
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

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : separator) + part;
  return out;
}

// The recorded wrappers that are ours in the folder registration writes them to, <root>/bin,
// judged before anything goes, so that one that cannot go stops an unregistration before it
// changes anything. The folder cli.json names is never looked into: the file may have been
// edited by hand.
class WrapperRemoval {
 public:
  static Result<WrapperRemoval> plan(const CliConfig& config, const fs::path& root) {
    WrapperRemoval plan;
    plan.bin_dir_ = root / data::kBinDirName;
    const std::string bin_text = path_text(plan.bin_dir_);
    auto root_fd = data::open_dir(root, data::Links::Follow);
    if (!root_fd) return fail("删除 " + bin_text + " 失败: " + root_fd.error());
    plan.root_fd_ = std::move(*root_fd);
    plan.bin_ = data::open_dir_below(plan.root_fd_.get(), data::kBinDirName);
    if (plan.bin_ && ::fstat(plan.bin_->get(), &plan.bin_st_) != 0) {
      plan.bin_ = fail(os_error_text(errno));
    }
    if (!plan.bin_) {
      // A wrapper folder that was not opened (a link in its place) is what its path leads to.
      if (data::entry_exists(plan.bin_dir_))
        plan.kept_.push_back(bin_text + ": " + plan.bin_.error());
      if (::stat(plan.bin_dir_.c_str(), &plan.bin_st_) != 0) plan.bin_st_ = {};
    } else {
      for (const auto& name : config.commands) {
        if (name.empty() || !valid_name(name)) continue;
        const std::string shown = path_text(plan.bin_dir_ / name);
        auto file = our_wrapper(plan.bin_->get(), name);
        if (!file) return fail("删除 " + shown + " 失败: " + file.error());
        if (file->found == WrapperFile::Found::NotOurs) {
          plan.kept_.push_back(shown + ": 不是本程序写入的命令包装，已保留");
        }
        if (file->found == WrapperFile::Found::Ours) plan.ours_.emplace_back(name, file->st);
      }
      if (!plan.ours_.empty() && ::faccessat(plan.bin_->get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return fail("删除 " + path_text(plan.bin_dir_ / plan.ours_.front().first) +
                    " 失败: " + os_error_text(errno));
      }
    }
    // A folder recorded elsewhere is the user's, or an old root's: it is said, and left as it is.
    struct stat recorded;
    if (::stat(config.bin_dir.c_str(), &recorded) == 0 &&
        (recorded.st_dev != plan.bin_st_.st_dev || recorded.st_ino != plan.bin_st_.st_ino)) {
      plan.kept_elsewhere_ =
          path_text(config.bin_dir) + ": 不是本程序的命令目录 " + bin_text + "，其中的内容未删除";
    }
    return plan;
  }

  // Removes them, then the folder once nothing else is in it; answers what went and what
  // stayed, for the answer's end. A wrapper that cannot be removed ends it, saying why.
  Result<std::string> apply() {
    std::vector<std::string> removed, kept = kept_;
    if (bin_) {
      for (const auto& [name, st] : ours_) {
        const std::string shown = path_text(bin_dir_ / name);
        data::Removal wrapper = data::remove_below(bin_->get(), name, {.judge = is_entry(st)});
        if (!wrapper.removed()) return fail("删除 " + shown + " 失败: " + data::kept_text(wrapper));
        removed.push_back(shown);
      }
      data::Removal folder = data::remove_below(
          root_fd_.get(), data::kBinDirName, {.judge = is_entry(bin_st_), .only_when_empty = true});
      if (folder.removed()) {
        removed.push_back(path_text(bin_dir_));
      } else if (folder.present) {
        kept.push_back(path_text(bin_dir_) + ": " + data::kept_text(folder));
      }
    }
    if (!kept_elsewhere_.empty()) kept.push_back(kept_elsewhere_);
    return (removed.empty() ? "" : " (已删除: " + joined(removed, ", ") + ")") +
           (kept.empty() ? "" : " (已保留: " + joined(kept, "; ") + ")");
  }

 private:
  WrapperRemoval() : bin_(fail("")) {}

  fs::path bin_dir_;
  UniqueFd root_fd_;
  Result<UniqueFd> bin_;
  struct stat bin_st_ {};
  std::vector<std::pair<std::string, struct stat>> ours_;
  std::vector<std::string> kept_;
  std::string kept_elsewhere_;
};

// Removes the wrappers of an earlier registration that `commands` no longer names, where they are
// ours, so that none is left running from the folder with no record of it; answers what went and
// what stayed, for the answer's end.
std::string removed_dropped_wrappers(const fs::path& root, const std::vector<std::string>& earlier,
                                     const std::vector<std::string>& commands) {
  const fs::path bin_dir = root / data::kBinDirName;
  std::vector<std::string> removed, kept;
  auto root_fd = data::open_dir(root, data::Links::Follow);
  auto bin = root_fd ? data::open_dir_below(root_fd->get(), data::kBinDirName) : fail("");
  for (const auto& name : earlier) {
    if (!valid_name(name) || name.empty() ||
        std::find(commands.begin(), commands.end(), name) != commands.end() || !bin) {
      continue;
    }
    const std::string shown = path_text(bin_dir / name);
    auto file = our_wrapper(bin->get(), name);
    if (!file) {
      kept.push_back(shown + ": " + file.error());
    } else if (file->found == WrapperFile::Found::Ours) {
      data::Removal wrapper = data::remove_below(bin->get(), name, {.judge = is_entry(file->st)});
      if (wrapper.removed()) {
        removed.push_back(shown);
      } else {
        kept.push_back(shown + ": " + data::kept_text(wrapper));
      }
    }
  }
  return (removed.empty() ? "" : " (已删除: " + joined(removed, ", ") + ")") +
         (kept.empty() ? "" : " (已保留: " + joined(kept, "; ") + ")");
}

// The wrapper folder cli.json records, when its block may be this root's: the folder of this
// root, or of a place the root was moved away from. A folder of another data root with a
// registration of its own (cli.json edited by hand, or copied from there) is that root's, and
// so is its block; a relative one names no place of its own, and one that cannot be looked at
// may be another root's.
std::optional<fs::path> recorded_bin_dir(const CliConfig& config, const fs::path& root) {
  const fs::path own = cli_bin_dir(root);
  // The record holds the folder as text: one that is not UTF-8 is recorded with its odd bytes
  // replaced, and is this root's own when that is how its text reads.
  if (config.bin_dir == path_text(own)) return own;
  const fs::path recorded(config.bin_dir);
  if (!recorded.is_absolute()) return std::nullopt;
  const data::WalkedPath at = data::walk_path(recorded.parent_path(), data::PathKind::Folder);
  if (at.kernel_tree || at.error) return std::nullopt;
  if (!at.missing.empty()) return recorded;  // moved away
  const data::WalkedPath here = data::walk_path(own.parent_path(), data::PathKind::Folder);
  const auto id = data::identity_of(at.folder.get());
  if (!id) return std::nullopt;
  if (here.missing.empty() && !here.error && id == data::identity_of(here.folder.get())) {
    return recorded;
  }
  struct stat st;
  if (::fstatat(at.folder.get(), data::kCliConfigName, &st, AT_SYMLINK_NOFOLLOW) == 0 ||
      errno != ENOENT) {
    return std::nullopt;
  }
  return recorded;
}

Result<std::string> config_text(const CliConfig& config) {
  Json j;
  j["commands"] = config.commands;
  j["addToPath"] = config.add_to_path;
  j["binDir"] = config.bin_dir;
  j["installedAt"] = config.installed_at;
  return to_pretty(j, data::kSmallFileCap);
}

// What a command does to the profiles: the root's block added, or taken away where a registration
// put it (Remove) or may have left it (TidyUp: a profile that cannot be read is passed over, as
// a registration without PATH is the way on for one). None without a home, where no block of
// the root's can be.
enum class ProfileChange { Add, TidyUp, Remove };
Result<std::optional<ProfileBlockEdits>> profile_changes(
    ProfileChange change, const fs::path& bin_dir, const ProfileRecord& earlier,
    const std::optional<fs::path>& earlier_bin) {
  if (!profiles_home()) {
    if (change == ProfileChange::Add) return fail(profiles_home().error());
    return std::optional<ProfileBlockEdits>();
  }
  using Unreadable = ProfileBlockEdits::Unreadable;
  auto edits = change == ProfileChange::Add
                   ? ProfileBlockEdits::adding(bin_dir, earlier, earlier_bin)
                   : ProfileBlockEdits::removing(
                         bin_dir, earlier, earlier_bin,
                         change == ProfileChange::TidyUp ? Unreadable::Skipped : Unreadable::Fails);
  if (!edits) return std::move(edits).take_error();
  return std::optional<ProfileBlockEdits>(std::move(*edits));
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
  c.profiles = profile_record_in(j);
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

fs::path cli_bin_dir(const fs::path& root) {
  std::error_code ec;
  const fs::path bin_dir = root / data::kBinDirName;
  const fs::path absolute = fs::absolute(bin_dir, ec);
  return ec ? bin_dir : absolute;
}

Result<std::string> register_cli(const std::vector<std::string>& commands, bool add_to_path,
                                 const std::optional<fs::path>& moved_from) {
  if (commands.empty()) return fail("至少需要选择一个命令名称");
  for (const auto& name : commands) {
    if (!valid_name(name)) return fail("命令名 '" + name + "' 包含非法字符");
  }
  // Both held until cli.json and the profiles are written too.
  ZV_TRY(lease, data::RootLease::for_writer());
  ZV_TRY(cli_lock, lock_cli_work(lease.root()));
  const fs::path bin_dir = lease.root() / data::kBinDirName;
  const fs::path recorded_bin = cli_bin_dir(lease.root());
  // Where the block stays from an earlier registration, so does what it recorded of the
  // profiles.
  const auto earlier = read_cli_config();
  std::optional<fs::path> earlier_bin;
  if (earlier) earlier_bin = recorded_bin_dir(*earlier, lease.root());
  // A record a move brought along names the root it was made in: the root moved from, or, where
  // a killed move brought it there before, the one before that. Failing that, the blocks are
  // the root moved from's.
  if (!earlier_bin && moved_from) earlier_bin = cli_bin_dir(*moved_from);
  // Every profile is read and made ready before anything is written, so one that cannot take
  // the change refuses the registration with nothing changed.
  auto planned =
      profile_changes(add_to_path ? ProfileChange::Add : ProfileChange::TidyUp, recorded_bin,
                      earlier ? earlier->profiles : ProfileRecord{}, earlier_bin);
  if (!planned) return std::move(planned).take_error();
  std::optional<ProfileBlockEdits> blocks = std::move(*planned);
  const bool bin_was_there = data::entry_exists(bin_dir);
  if (auto made = data::real_dir_below(lease.root(), data::kBinDirName); !made) {
    return fail("创建 bin 目录失败: " + made.error());
  }
  ZV_TRY(target, cli_backend_exe_path());
  bool is_server = target.filename() == "zelmorvin-server";
  // The target's bytes as they are: a shell script may hold any, and a folder named otherwise
  // would be another folder. An interpreter target runs the backend's module, so the wrapper
  // takes the server's arguments.
  ZV_TRY(program, shell_value(target.string()));
  std::string exec_line = "exec " + program + (is_server ? "" : " -m zelmorvin.main") + " \"$@\"\n";
  std::string wrapper = "#!/bin/sh\n" + std::string(kWrapperMark) + "\n" + exec_line;
  const CliConfig config{
      .commands = commands,
      .add_to_path = add_to_path,
      .bin_dir = path_text(recorded_bin),
      .installed_at = std::to_string(std::max<long long>(0, std::time(nullptr))),
  };
  auto text = config_text(config);
  if (!text) return fail("写入 cli.json 失败: " + text.error());
  // The record goes before the profiles: a registration killed while it writes them is
  // recorded, so an unregistration takes away what it wrote. A failed one puts it back.
  const fs::path record = lease.root() / data::kCliConfigName;
  auto previous = data::read_file_if_present(
      record, {.max_bytes = data::kSmallFileCap, .links = data::Links::Refuse});
  if (auto w = data::write_file_atomic(record, *text); !w) {
    return fail("写入 cli.json 失败: " + w.error());
  }
  // The profiles change before the wrappers, so that a profile given up on leaves everything
  // as it was.
  if (blocks) {
    if (auto w = blocks->apply(); !w) {
      if (previous && *previous) {
        (void)data::write_file_atomic(record, **previous);
      } else {
        std::error_code ec;
        fs::remove(record, ec);
      }
      if (!bin_was_there) (void)::rmdir(bin_dir.c_str());
      return std::move(w).take_error();
    }
  }
  const std::string profiles_changed = !blocks || !blocks->changes() ? ""
                                       : add_to_path
                                           ? "（shell 配置文件中已加入 PATH 配置）"
                                           : "（已从 shell 配置文件中移除此数据目录的 PATH 配置）";
  for (const auto& name : commands) {
    fs::path file = bin_dir / name;
    // The wrapper is ours: a link in its place is refused, never written through and chmodded.
    if (auto w = data::write_file(file, wrapper, 0666, data::Links::Refuse); !w) {
      return fail("写入 " + path_text(file) + " 失败: " + w.error() + profiles_changed);
    }
    if (::chmod(file.c_str(), 0755) != 0) {
      return fail("chmod " + path_text(file) + " 失败: " + os_error_text(errno) + profiles_changed);
    }
  }
  const std::string dropped =
      earlier ? removed_dropped_wrappers(lease.root(), earlier->commands, commands) : "";
  return "CLI 命令已注册: " + joined(commands, ", ") + (add_to_path ? " (已添加到 PATH)" : "") +
         dropped;
}

CliStatus get_cli_status() {
  CliStatus status;
  auto config = read_cli_config();
  if (!config) {
    status.bin_dir = path_text(data::zelmorvin_root_dir() / data::kBinDirName);
    return status;
  }
  const fs::path root = data::zelmorvin_root_dir();
  const fs::path bin_dir = recorded_bin_dir(*config, root).value_or(cli_bin_dir(root));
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
  // A block or an entry of PATH for a folder that is gone (a move took it, a reset removed it)
  // puts nothing on PATH.
  struct stat st;
  if (::stat(bin_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return status;
  // Only this root's block counts: another root's puts another folder on PATH.
  if (profiles_hold_block(*home, bin_dir)) {
    status.in_path = true;
    return status;
  }
  if (const char* path = std::getenv("PATH")) {
    std::string_view p(path);
    for (size_t start = 0;;) {
      size_t end = p.find(':', start);
      if (p.substr(start, end == std::string_view::npos ? end : end - start) == bin_dir.string()) {
        status.in_path = true;
        break;
      }
      if (end == std::string_view::npos) break;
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
  // The wrappers are judged and every profile's change is made ready before anything goes, so a
  // wrapper or a profile that cannot be changed leaves the wrappers, the blocks and cli.json
  // together. The root's blocks go whatever the record says of them: a registration that left
  // one behind may have recorded none. Only where it recorded one is a profile that cannot be
  // looked through in the way.
  ZV_TRY(wrappers, WrapperRemoval::plan(*config, lease.root()));
  ZV_TRY(blocks,
         profile_changes(config->add_to_path ? ProfileChange::Remove : ProfileChange::TidyUp,
                         cli_bin_dir(lease.root()), config->profiles,
                         recorded_bin_dir(*config, lease.root())));
  if (!blocks && config->add_to_path) return fail(profiles_home().error());
  if (blocks) ZV_CHECK(blocks->apply());
  const fs::path record = lease.root() / data::kCliConfigName;
  auto removed = wrappers.apply();
  if (!removed) {
    if (!blocks || !blocks->changes()) return std::move(removed).take_error();
    // The blocks are gone, the wrappers stay: the record says so, and a later unregistration
    // finishes.
    CliConfig rest = *config;
    rest.add_to_path = false;
    if (auto text = config_text(rest)) (void)data::write_file_atomic(record, *text);
    return fail(removed.error() + "（已从 shell 配置文件中移除此数据目录的 PATH 配置）");
  }
  if (::unlink(record.c_str()) != 0 && errno != ENOENT) {
    return fail("删除 cli.json 失败: " + os_error_text(errno));
  }
  return "CLI 命令已注销" + *removed;
}

}  // namespace zv::shell
