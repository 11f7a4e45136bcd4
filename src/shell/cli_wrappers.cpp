#include "shell/cli_wrappers.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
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
#include "data/unix_time.hpp"
#include "data/walked_path.hpp"
#include "shell/new_terminal.hpp"
#include "shell/profile_blocks.hpp"
#include "shell/staged_wrappers.hpp"
#include "shell/unsettled_move.hpp"
#include "shell/wrapper_files.hpp"

namespace zv::shell {
namespace {

// Whether the open folder `dir_fd` holds any entry.
bool holds_anything(int dir_fd) {
  bool any = false;
  (void)data::for_each_name(dir_fd, [&](const char*) { any = true; });
  return any;
}

fs::path cli_json_path() {
  return data::zelmorvin_root_dir() / data::kCliConfigName;
}

// The wrappers an unregistration takes away from the folder registration writes them to,
// <root>/bin: those the record names, where they are ours, and every other wrapper of ours
// there (one a registration left where its record is gone or cut short). All are judged before
// anything goes, so that one that cannot go stops an unregistration before it changes anything.
// The folder cli.json names is never looked into: the file may have been edited by hand.
class WrapperRemoval {
 public:
  static Result<WrapperRemoval> plan(const std::optional<CliConfig>& config, const fs::path& root,
                                     const WrapperRoots& roots) {
    WrapperRemoval plan;
    plan.roots_ = roots;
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
      // What killed registrations left goes first, so that it never keeps the folder.
      remove_registration_leftovers(plan.bin_->get());
      ZV_CHECK(plan.judge(config ? config->commands : std::vector<std::string>{}));
    }
    // A folder recorded elsewhere is the user's, or an old root's: it is said, and left as it is.
    struct stat recorded;
    if (config && ::stat(config->bin_dir.c_str(), &recorded) == 0 &&
        (recorded.st_dev != plan.bin_st_.st_dev || recorded.st_ino != plan.bin_st_.st_ino)) {
      plan.kept_elsewhere_ =
          path_text(config->bin_dir) + ": 不是本程序的命令目录 " + bin_text + "，其中的内容未删除";
    }
    return plan;
  }

  // Whether it takes away a wrapper.
  bool removes_any() const { return !ours_.empty(); }

  // Removes them, then the folder once nothing else is in it; answers what went and what
  // stayed, for the answer's end. A wrapper that cannot be removed ends it, saying why.
  Result<std::string> apply() {
    std::vector<std::string> removed, kept = kept_;
    if (bin_) {
      for (const auto& wrapper : ours_) {
        const std::string shown = path_text(bin_dir_ / wrapper.name);
        data::Removal removal =
            data::remove_below(bin_->get(), wrapper.name, {.judge = only_this_entry(wrapper.st)});
        if (!removal.removed()) return fail("删除 " + shown + " 失败: " + data::kept_text(removal));
        removed.push_back(shown);
      }
      data::Removal folder =
          data::remove_below(root_fd_.get(), data::kBinDirName,
                             {.judge = only_this_entry(bin_st_), .only_when_empty = true});
      if (folder.removed()) {
        removed.push_back(path_text(bin_dir_));
      } else if (folder.present) {
        kept.push_back(path_text(bin_dir_) + ": " + data::kept_text(folder));
      }
    }
    if (!kept_elsewhere_.empty()) kept.push_back(kept_elsewhere_);
    return removed_and_kept(removed, kept);
  }

 private:
  WrapperRemoval() : bin_(fail("")) {}

  // The recorded names first, in their order, then the other wrappers of ours in the folder.
  Status judge(const std::vector<std::string>& recorded) {
    for (const auto& name : recorded) {
      if (name.empty() || !valid_command_name(name) || takes(name)) continue;
      const std::string shown = path_text(bin_dir_ / name);
      auto file = look_at_wrapper(bin_->get(), name, roots_);
      if (!file) return fail("删除 " + shown + " 失败: " + file.error());
      if (file->found == WrapperFile::Found::NotOurs) {
        kept_.push_back(shown + ": 不是本程序写入的命令包装，已保留");
      }
      if (file->found == WrapperFile::Found::Ours) ours_.push_back({name, file->st});
    }
    auto found = our_wrappers(bin_->get(), roots_);
    if (!found) return fail("读取 " + path_text(bin_dir_) + " 失败: " + found.error());
    for (auto& wrapper : *found) {
      if (!takes(wrapper.name)) ours_.push_back(std::move(wrapper));
    }
    if (!ours_.empty() && ::faccessat(bin_->get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
      return fail("删除 " + path_text(bin_dir_ / ours_.front().name) +
                  " 失败: " + os_error_text(errno));
    }
    return {};
  }
  bool takes(const std::string& name) const {
    return std::any_of(ours_.begin(), ours_.end(),
                       [&](const OurWrapper& w) { return w.name == name; });
  }

  fs::path bin_dir_;
  WrapperRoots roots_;
  UniqueFd root_fd_;
  Result<UniqueFd> bin_;
  struct stat bin_st_ {};
  std::vector<OurWrapper> ours_;
  std::vector<std::string> kept_;
  std::string kept_elsewhere_;
};

// Removes the wrappers of ours in the root's wrapper folder that `commands` does not name (an
// earlier registration's, whether or not its record is left), so that none is left running from
// the folder unrecorded; a file of the user's under such a name stays. Answers what went and
// what stayed, for the answer's end.
std::string removed_dropped_wrappers(const fs::path& root, const std::vector<std::string>& commands,
                                     const WrapperRoots& roots) {
  const fs::path bin_dir = root / data::kBinDirName;
  auto root_fd = data::open_dir(root, data::Links::Follow);
  auto bin = root_fd ? data::open_dir_below(root_fd->get(), data::kBinDirName) : fail("");
  if (!bin) return "";
  std::vector<std::string> removed, kept;
  auto ours = our_wrappers(bin->get(), roots);
  if (!ours) return removed_and_kept({}, {path_text(bin_dir) + ": " + ours.error()});
  for (const auto& wrapper : *ours) {
    if (std::find(commands.begin(), commands.end(), wrapper.name) != commands.end()) continue;
    const std::string shown = path_text(bin_dir / wrapper.name);
    data::Removal removal =
        data::remove_below(bin->get(), wrapper.name, {.judge = only_this_entry(wrapper.st)});
    if (removal.removed()) {
      removed.push_back(shown);
    } else {
      kept.push_back(shown + ": " + data::kept_text(removal));
    }
  }
  return removed_and_kept(removed, kept);
}

// The wrapper folder cli.json records, when its blocks may be this root's.
std::optional<fs::path> recorded_bin_dir(const CliConfig& config, const fs::path& root) {
  const fs::path own = cli_bin_dir(root);
  // The record holds the folder as text: one that is not UTF-8 is recorded with its odd bytes
  // replaced, and is this root's own when that is how its text reads.
  if (config.bin_dir == path_text(own)) return own;
  const fs::path recorded(config.bin_dir);
  if (!may_be_this_roots_folder(recorded, root)) return std::nullopt;
  return recorded;
}

// The folders besides its own whose blocks are the root's: the one its record names and those
// of the roots moves of this root's left. A move's own record names those: what such a root
// still holds (the old copies of the wrappers and of cli.json, kept until the move is settled or
// because their copies here are gone) is the move's, and makes it no live root.
std::vector<fs::path> earlier_bin_dirs(const std::optional<CliConfig>& config, const fs::path& root,
                                       const std::vector<fs::path>& moved_from) {
  std::vector<fs::path> dirs;
  if (config) {
    if (auto recorded = recorded_bin_dir(*config, root)) dirs.push_back(*recorded);
  }
  for (const fs::path& left : moved_from) dirs.push_back(cli_bin_dir(left));
  return dirs;
}

// The roots moves of this root's left: those the caller names, and the one a move into this
// root that is not settled yet left.
std::vector<fs::path> roots_left_by_moves(std::vector<fs::path> moved_from, const fs::path& root) {
  for (fs::path& left : unsettled_roots_left(root)) moved_from.push_back(std::move(left));
  return moved_from;
}

// The roots whose wrappers the root's folder holds as the program's: its own, and those of the
// wrapper folders `earlier` whose blocks are the root's (the one its record names, those of the
// roots moves of its left): the registration came from there.
WrapperRoots wrapper_roots(const fs::path& root, const std::vector<fs::path>& earlier) {
  WrapperRoots roots = {root};
  for (fs::path bin : earlier) {
    if (bin.filename().empty()) bin = bin.parent_path();  // written with a final "/"
    roots.push_back(bin.parent_path());
  }
  return roots;
}

// The wrapper folders named by blocks that no registration takes back any more: the folder is
// gone from a data root that is there and holds no record (a move left it, and the record that
// named it was lost since). Such a block puts nothing on PATH and belongs to no live root, so any
// registration, unregistration or reset takes it away. A root that is not there at all may be
// on a drive that is not mounted now, and one with a record left is that record's to settle.
std::vector<fs::path> left_behind_bin_dirs(const fs::path& root,
                                           const std::vector<fs::path>& known) {
  auto home = profiles_home();
  if (!home) return {};
  std::vector<fs::path> dirs;
  for (const fs::path& bin : bin_dirs_in_profiles(*home)) {
    if (!bin.is_absolute() || bin.filename() != data::kBinDirName || bin == cli_bin_dir(root) ||
        std::find(known.begin(), known.end(), bin) != known.end()) {
      continue;
    }
    const data::WalkedPath at = data::walk_path(bin.parent_path(), data::PathKind::Folder);
    if (at.kernel_tree || at.error || !at.missing.empty()) continue;
    struct stat st;
    auto missing = [&](const char* name) {
      return ::fstatat(at.folder.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    };
    if (missing(data::kBinDirName) && missing(data::kCliConfigName)) dirs.push_back(bin);
  }
  return dirs;
}

// The blocks of the root's, and those `left_behind` names, for a command of the root's that
// changes the profiles.
struct BlocksToChange {
  std::vector<fs::path> earlier;      // the root's own, besides its folder's
  std::vector<fs::path> left_behind;  // no live root's
  std::vector<fs::path> all() const {
    std::vector<fs::path> dirs = earlier;
    dirs.insert(dirs.end(), left_behind.begin(), left_behind.end());
    return dirs;
  }
  // For the answer's end: the folders whose blocks went besides the root's.
  std::string note() const {
    if (left_behind.empty()) return "";
    std::string names;
    for (const auto& dir : left_behind) names += (names.empty() ? "" : ", ") + path_text(dir);
    return "（已从 shell 配置文件中移除指向已不存在的目录的 PATH 配置: " + names + "）";
  }
};
BlocksToChange blocks_to_change(const std::optional<CliConfig>& config, const fs::path& root,
                                const std::vector<fs::path>& moved_from) {
  BlocksToChange blocks{.earlier = earlier_bin_dirs(config, root, moved_from)};
  blocks.left_behind = left_behind_bin_dirs(root, blocks.earlier);
  return blocks;
}

Result<std::string> config_text(const CliConfig& config) {
  Json j;
  j["commands"] = config.commands;
  j["addToPath"] = config.add_to_path;
  j["binDir"] = config.bin_dir;
  j["installedAt"] = config.installed_at;
  // A copy of the home's record: either one lost, the other still says what a registration
  // wrote besides its blocks (earlier versions kept it here alone).
  put_profile_record(j, config.profiles);
  return to_pretty(j, data::kSmallFileCap);
}

// What a command does to the profiles: the root's block added, or taken away where a registration
// put it (Remove) or may have left it (TidyUp: a profile that cannot be read is passed over, as
// a registration without PATH is the way on for one). None without a home, where no block of
// the root's can be.
enum class ProfileChange { Add, TidyUp, Remove };
Result<std::optional<ProfileBlockEdits>> profile_changes(
    ProfileChange change, const fs::path& bin_dir, const ProfileRecord& earlier,
    const std::vector<fs::path>& earlier_bins) {
  if (!profiles_home()) {
    if (change == ProfileChange::Add) return fail(profiles_home().error());
    return std::optional<ProfileBlockEdits>();
  }
  using Unreadable = ProfileBlockEdits::Unreadable;
  auto edits = change == ProfileChange::Add
                   ? ProfileBlockEdits::adding(bin_dir, earlier, earlier_bins)
                   : ProfileBlockEdits::removing(
                         bin_dir, earlier, earlier_bins,
                         change == ProfileChange::TidyUp ? Unreadable::Skipped : Unreadable::Fails);
  if (!edits) return std::move(edits).take_error();
  return std::optional<ProfileBlockEdits>(std::move(*edits));
}

// The commands of `names` that a new terminal in `home` runs from another folder than `bin_dir`:
// another data root's whose block comes later, or another program of that name before it on
// PATH.
std::vector<CommandElsewhere> run_elsewhere(const std::vector<std::string>& names,
                                            const fs::path& bin_dir, const fs::path& home) {
  const NewTerminalPath terminal = new_terminal_path(home, std::getenv("PATH"));
  std::vector<CommandElsewhere> elsewhere;
  for (const auto& name : names) {
    auto found = command_on_path(terminal.folders, name);
    if (!found || data::same_folder(found->parent_path(), bin_dir)) continue;
    // A link of the user's to this root's wrapper runs it all the same.
    struct stat ours, there;
    if (::stat((bin_dir / name).c_str(), &ours) == 0 && ::stat(found->c_str(), &there) == 0 &&
        ours.st_dev == there.st_dev && ours.st_ino == there.st_ino) {
      continue;
    }
    const fs::path folder = found->parent_path();
    const bool roots =
        std::any_of(terminal.block_folders.begin(), terminal.block_folders.end(),
                    [&](const fs::path& block) { return data::same_folder(block, folder); });
    elsewhere.push_back({name, path_text(*found),
                         roots ? std::optional(path_text(folder.parent_path())) : std::nullopt});
  }
  return elsewhere;
}

// Whether a profile holds a block of the root's: for its wrapper folder `bin`, or for one of
// `earlier`.
bool profiles_hold_roots_block(const fs::path& bin, const std::vector<fs::path>& earlier) {
  auto home = profiles_home();
  if (!home) return false;
  if (profiles_hold_block(*home, bin)) return true;
  return std::any_of(earlier.begin(), earlier.end(),
                     [&](const fs::path& dir) { return profiles_hold_block(*home, dir); });
}

// The profiles a change of the blocks changed, named with what it did to each, as the reset
// names them; "" for none. `own_block_went`: it took away a block of the root's.
std::string profiles_said(const std::string& profiles, bool own_block_went) {
  if (profiles.empty()) return "";
  if (own_block_went)
    return "（已从 shell 配置文件中移除此数据目录的 PATH 配置: " + profiles + "）";
  return "（shell 配置文件: " + profiles + "）";
}

}  // namespace

std::string in_parens(const std::string& note) {
  return note.empty() ? "" : "（" + note + "）";
}

void to_json(Json& j, const CliStatus& s) {
  j = Json::object();
  j["registeredCommands"] = s.registered_commands;
  j["inPath"] = s.in_path;
  j["binDir"] = s.bin_dir;
  j["runsElsewhere"] = Json::array();
  for (const auto& elsewhere : s.runs_elsewhere) {
    j["runsElsewhere"].push_back({{"command", elsewhere.command},
                                  {"path", elsewhere.path},
                                  {"root", elsewhere.root ? Json(*elsewhere.root) : Json()}});
  }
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

bool may_be_this_roots_folder(const fs::path& bin, const fs::path& root) {
  fs::path recorded = bin;
  if (recorded.filename().empty()) recorded = recorded.parent_path();  // written with a final "/"
  if (!recorded.is_absolute()) return false;
  const data::WalkedPath at = data::walk_path(recorded.parent_path(), data::PathKind::Folder);
  if (at.kernel_tree || at.error) return false;
  // A root that is not there was removed or moved away, or cannot be reached now: its parent
  // folder renamed, its drive not mounted (the folder it is mounted on is there, empty). Only
  // one gone from a parent that is there and holds other things is known to be gone.
  if (!at.missing.empty()) return at.missing.size() == 1 && holds_anything(at.folder.get());
  const auto id = data::identity_of(at.folder.get());
  if (!id) return false;
  const data::WalkedPath here =
      data::walk_path(cli_bin_dir(root).parent_path(), data::PathKind::Folder);
  if (here.missing.empty() && !here.error && id == data::identity_of(here.folder.get())) {
    return true;
  }
  // A folder that is gone runs nothing, whatever record is left beside it (one a settled move
  // kept, or one whose folder the user removed): its blocks put nothing on PATH.
  struct stat st;
  const std::string name = recorded.filename().string();
  if (::fstatat(at.folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT;
  }
  if (::fstatat(at.folder.get(), data::kCliConfigName, &st, AT_SYMLINK_NOFOLLOW) == 0 ||
      errno != ENOENT) {
    return false;
  }
  auto folder = data::open_dir_below(at.folder.get(), name);
  if (!folder) return false;
  // The wrappers of that root's (a copy of a root holds the first root's too).
  auto ours = our_wrappers(folder->get(), {recorded.parent_path(), root});
  return ours && ours->empty();
}

Status record_registration(const CliConfig& config) {
  ZV_TRY(lease, data::RootLease::for_writer());
  ZV_TRY(cli_lock, lock_cli_work(lease.root()));
  if (read_cli_config()) return {};
  CliConfig stamped = config;
  stamped.installed_at = std::to_string(data::unix_seconds());
  ZV_TRY(text, config_text(stamped));
  return data::write_file_atomic(lease.root() / data::kCliConfigName, text);
}

Result<CliDone> make_registration(const std::vector<std::string>& commands, bool add_to_path,
                                  const std::vector<fs::path>& moved_from, TakenNames taken) {
  if (commands.empty()) return fail("至少需要选择一个命令名称");
  for (const auto& name : commands) {
    if (!valid_command_name(name)) return fail("命令名 '" + name + "' 包含非法字符");
  }
  // Both held until cli.json and the profiles are written too.
  ZV_TRY(lease, data::RootLease::for_writer());
  ZV_TRY(cli_lock, lock_cli_work(lease.root()));
  const fs::path bin_dir = lease.root() / data::kBinDirName;
  const fs::path recorded_bin = cli_bin_dir(lease.root());
  // Where the block stays from an earlier registration, so does what it recorded of the
  // profiles. A record a move brought along names the root it was made in: the root moved from,
  // or, where a killed move brought it there before, the one before that.
  const auto earlier = read_cli_config();
  const BlocksToChange to_change =
      blocks_to_change(earlier, lease.root(), roots_left_by_moves(moved_from, lease.root()));
  const WrapperRoots roots = wrapper_roots(lease.root(), to_change.earlier);
  // Whether a block of the root's own goes, for a registration without PATH to say so.
  const bool own_block = !add_to_path && profiles_hold_roots_block(recorded_bin, to_change.earlier);
  // Every profile is read and made ready before anything is written, so one that cannot take
  // the change refuses the registration with nothing changed.
  auto planned =
      profile_changes(add_to_path ? ProfileChange::Add : ProfileChange::TidyUp, recorded_bin,
                      earlier ? earlier->profiles : ProfileRecord{}, to_change.all());
  if (!planned) return std::move(planned).take_error();
  std::optional<ProfileBlockEdits> blocks = std::move(*planned);
  const bool bin_was_there = data::entry_exists(bin_dir);
  std::optional<StagedWrappers> staged;
  // A folder it made for wrappers none of which could be written goes again, once the wrappers
  // staged in it are gone.
  auto refused = [&](std::string why) -> Error {
    staged.reset();
    if (!bin_was_there) (void)::rmdir(bin_dir.c_str());
    return fail(std::move(why));
  };
  if (auto made = data::real_dir_below(lease.root(), data::kBinDirName); !made) {
    return fail("创建 bin 目录失败: " + made.error());
  }
  ZV_TRY(target, cli_backend_exe_path());
  ZV_TRY(wrapper, wrapper_text(target));
  auto bin = data::open_dir(bin_dir, data::Links::Refuse);
  if (!bin) return fail("创建 bin 目录失败: " + bin.error());
  // The wrappers are ready before anything changes: a name a file of the user's takes, or a
  // wrapper that cannot be written, leaves everything as it was.
  auto ready = StagedWrappers::stage(bin->get(), bin_dir, commands, wrapper, roots, taken);
  if (!ready) return refused(ready.error());
  staged.emplace(std::move(*ready));
  CliConfig config{
      .commands = commands,
      .add_to_path = add_to_path,
      .bin_dir = path_text(recorded_bin),
      .installed_at = std::to_string(data::unix_seconds()),
      .profiles = blocks ? blocks->record_while_applying() : ProfileRecord{},
  };
  auto text = config_text(config);
  if (!text) return refused("写入 cli.json 失败: " + text.error());
  // The record goes before the profiles: a registration killed while it writes them is
  // recorded, so an unregistration takes away what it wrote. A failed one puts it back.
  const fs::path record = lease.root() / data::kCliConfigName;
  auto previous = data::read_file_if_present(
      record, {.max_bytes = data::kSmallFileCap, .links = data::Links::Refuse});
  if (auto w = data::write_file_atomic(record, *text); !w) {
    return refused("写入 cli.json 失败: " + w.error());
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
      return refused(w.error());
    }
    // Narrowed as the home's is, once the profiles are changed: the answer stays theirs.
    if (blocks->record() != config.profiles) {
      config.profiles = blocks->record();
      if (auto narrowed = config_text(config)) (void)data::write_file_atomic(record, *narrowed);
    }
  }
  CliDone done;
  if (blocks) done.profiles = blocks->changes_text();
  if (blocks) done.record_note = blocks->record_note();
  const std::string profiles_changed =
      profiles_said(done.profiles, own_block) + (done.profiles.empty() ? "" : to_change.note());
  if (auto placed = staged->place(); !placed) return fail(placed.error() + profiles_changed);
  done.kept = staged->kept_text();
  std::string names;
  for (const auto& name : commands) names += (names.empty() ? "" : ", ") + name;
  done.answer = "CLI 命令已注册: " + names + (add_to_path ? " (已添加到 PATH)" : "") +
                profiles_changed + removed_dropped_wrappers(lease.root(), commands, roots) +
                in_parens(done.kept) + in_parens(done.record_note);
  return done;
}

Result<std::string> register_cli(const std::vector<std::string>& commands, bool add_to_path) {
  ZV_TRY(done, make_registration(commands, add_to_path));
  return done.answer;
}

CliStatus get_cli_status() {
  CliStatus status;
  const fs::path root = data::zelmorvin_root_dir();
  auto config = read_cli_config();
  // Without a record, or where the folder it names is gone (a move could not make the
  // registration again, the root it was copied from was deleted), what the disk shows is this
  // root's folder.
  fs::path bin_dir = root / data::kBinDirName;
  if (auto recorded = config ? recorded_bin_dir(*config, root) : std::nullopt;
      recorded && data::entry_exists(*recorded)) {
    bin_dir = *recorded;
  }
  status.bin_dir = path_text(bin_dir);
  // A command is one that runs: a wrapper of ours whose program is there (a file of the user's
  // under a recorded name is no command of ours, and a wrapper whose root was copied and the
  // first one deleted runs nothing). The recorded ones first, in their order, then those the
  // record does not name (it is gone, cut short, or a registration it no longer names left them):
  // they run from a terminal all the same.
  const std::vector<OurWrapper> ours = our_wrappers_in(
      bin_dir, wrapper_roots(root, earlier_bin_dirs(config, root, roots_left_by_moves({}, root))));
  auto& names = status.registered_commands;
  auto add = [&](const std::string& name) {
    if (std::find(names.begin(), names.end(), name) != names.end()) return;
    auto wrapper =
        std::find_if(ours.begin(), ours.end(), [&](const OurWrapper& w) { return w.name == name; });
    if (wrapper != ours.end() && wrapper->runs()) names.push_back(name);
  };
  for (const auto& name : config ? config->commands : std::vector<std::string>{}) add(name);
  for (const auto& wrapper : ours) add(wrapper.name);
  auto home = home_dir();
  if (!home) return status;
  status.runs_elsewhere = run_elsewhere(names, bin_dir, *home);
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

Result<CliDone> take_back_registration(const std::vector<fs::path>& moved_from) {
  ZV_TRY(lease, data::RootLease::for_writer());
  ZV_TRY(cli_lock, lock_cli_work(lease.root()));
  const fs::path& root = lease.root();
  // Without a record (gone, or cut short) the registration is what the disk shows.
  auto config = read_cli_config();
  // The wrappers are judged and every profile's change is made ready before anything goes, so a
  // wrapper or a profile that cannot be changed leaves the wrappers, the blocks and cli.json
  // together. The root's blocks go whatever the record says of them: a registration that left
  // one behind may have recorded none. Only where it recorded one is a profile that cannot be
  // looked through in the way.
  const BlocksToChange to_change =
      blocks_to_change(config, root, roots_left_by_moves(moved_from, root));
  ZV_TRY(wrappers, WrapperRemoval::plan(config, root, wrapper_roots(root, to_change.earlier)));
  const bool recorded_path = config && config->add_to_path;
  const bool own_block = profiles_hold_roots_block(cli_bin_dir(root), to_change.earlier);
  ZV_TRY(blocks, profile_changes(recorded_path ? ProfileChange::Remove : ProfileChange::TidyUp,
                                 cli_bin_dir(root), config ? config->profiles : ProfileRecord{},
                                 to_change.all()));
  if (!blocks && recorded_path) return fail(profiles_home().error());
  const bool blocks_change = blocks && blocks->changes();
  if (!config && !blocks_change && !wrappers.removes_any()) return CliDone{.found = false};
  if (blocks) ZV_CHECK(blocks->apply());
  CliDone done;
  if (blocks) done.profiles = blocks->changes_text();
  if (blocks) done.record_note = blocks->record_note();
  const fs::path record = root / data::kCliConfigName;
  auto removed = wrappers.apply();
  if (!removed) {
    if (done.profiles.empty()) return std::move(removed).take_error();
    // The blocks are gone, the wrappers stay: the record says so (where there is none, the
    // wrappers say it themselves), and a later unregistration finishes.
    if (config) {
      CliConfig rest = *config;
      rest.add_to_path = false;
      rest.profiles = blocks->record();
      if (auto text = config_text(rest)) (void)data::write_file_atomic(record, *text);
    }
    return fail(removed.error() + profiles_said(done.profiles, own_block) +
                in_parens(done.record_note));
  }
  // A record that cannot be read goes too; a folder in its place is none.
  struct stat st;
  if (::lstat(record.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::unlink(record.c_str()) != 0 &&
      errno != ENOENT) {
    return fail("删除 cli.json 失败: " + os_error_text(errno));
  }
  done.answer = "CLI 命令已注销" + *removed + profiles_said(done.profiles, own_block) +
                (done.profiles.empty() ? "" : to_change.note()) + in_parens(done.record_note);
  done.left_behind = done.profiles.empty() ? "" : to_change.note();
  return done;
}

Result<std::string> unregister_cli() {
  ZV_TRY(done, take_back_registration());
  if (!done.found) return fail("未找到 CLI 配置");
  return done.answer;
}

}  // namespace zv::shell
