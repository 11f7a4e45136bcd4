#include "shell/profile_blocks.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "core/home.hpp"
#include "core/regular_file.hpp"
#include "core/size_text.hpp"
#include "core/utf8.hpp"
#include "data/file_pieces.hpp"
#include "shell/cli_locks.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;

using Text = std::optional<std::string>;

// The way on for a profile that does not take the block, in the user's words.
constexpr std::string_view kWithoutPath =
    "（可取消勾选“添加到 PATH”后重新注册，不会改动 shell 配置文件）";

std::optional<size_t> added_break(const ProfileRecord& record, const fs::path& profile) {
  auto it = record.added_breaks.find(path_text(profile));
  if (it == record.added_breaks.end()) return std::nullopt;
  return it->second;
}

bool created(const ProfileRecord& record, const fs::path& profile) {
  return std::find(record.created.begin(), record.created.end(), path_text(profile)) !=
         record.created.end();
}

// The profile's text without the root's blocks, as a registration finds it.
std::string own_text(const Text& text, const BlockOwner& owner, const ProfileRecord& record,
                     const fs::path& profile) {
  return without_path_blocks(text.value_or(""), owner, added_break(record, profile));
}

Result<Text> with_block(const Text& text, const std::string& block, const BlockOwner& owner,
                        const ProfileRecord& record, const fs::path& profile) {
  auto with = with_path_block(own_text(text, owner, record, profile), block);
  if (with.text.size() > kSmallFileCap) {
    return fail(path_text(profile) + " 过大：加入 PATH 配置后将超过 " + size_text(kSmallFileCap) +
                "，未做任何更改");
  }
  return Text(std::move(with.text));
}

Text without_block(const Text& text, const BlockOwner& owner, const ProfileRecord& record,
                   const fs::path& profile) {
  if (!text) return std::nullopt;  // never made here
  std::string without = without_path_blocks(*text, owner, added_break(record, profile));
  if (created(record, profile) && without.empty()) return std::nullopt;
  return without;
}

// The profile read in pieces into `finder`; one that is not there, or is no file (a folder, a
// FIFO: never written to), gives it nothing.
Status find_blocks(const fs::path& profile, BlockFinder& finder) {
  struct stat st;
  if (::stat(profile.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return {};
  } else if (errno == ENOENT || errno == ENOTDIR) {
    return {};
  }
  ZV_TRY(fd, open_profile(profile));
  if (!fd) return {};
  data::FilePieces pieces(fd.get(), UINT64_MAX);
  for (;;) {
    ZV_TRY(piece, pieces.next());
    if (piece.empty()) return {};
    finder.add(piece);
  }
}

// Whether the profile holds a block of `owner`'s.
Result<bool> holds_block(const fs::path& profile, const BlockOwner& owner) {
  BlockFinder finder(owner);
  ZV_CHECK(find_blocks(profile, finder));
  return finder.found();
}

}  // namespace

Result<fs::path> profiles_home() {
  auto home = home_dir();
  // A relative one would name a place that depends on the working folder.
  if (!home || !home->is_absolute()) return fail("无法获取 HOME 目录");
  return *home;
}

std::vector<fs::path> get_shell_profiles(const fs::path& home) {
  // bash on Debian reads ~/.bashrc; ~/.bash_profile is edited only where the user has one, since
  // creating it would hide ~/.profile from login shells.
  std::vector<fs::path> profiles = {home / ".zshrc"};
  std::error_code ec;
  if (fs::exists(home / ".bash_profile", ec)) profiles.push_back(home / ".bash_profile");
  profiles.push_back(home / ".bashrc");
  return profiles;
}

Result<ProfileBlockEdits> ProfileBlockEdits::adding(const fs::path& bin_dir,
                                                    const ProfileRecord& earlier,
                                                    const std::vector<fs::path>& earlier_bin_dirs) {
  ZV_TRY(block, path_block(bin_dir));
  ZV_TRY(home, profiles_home());
  ZV_TRY(lock, lock_shell_profiles(home));
  const BlockOwner owner(bin_dir, earlier_bin_dirs);
  ProfileBlockEdits edits(home, std::move(lock), owner, read_home_profile_record(home), earlier);
  const ProfileRecord record = edits.record_;
  edits.adding_ = true;
  edits.block_ = block;
  for (const auto& profile : get_shell_profiles(home)) {
    auto edit = ProfileEdit::prepare(
        profile, [=](const Text& text) { return with_block(text, block, owner, record, profile); });
    if (!edit) return fail(edit.error() + std::string(kWithoutPath));
    edits.edits_.push_back({profile, std::move(*edit)});
  }
  return edits;
}

Result<ProfileBlockEdits> ProfileBlockEdits::removing(const fs::path& bin_dir,
                                                      const ProfileRecord& earlier,
                                                      const std::vector<fs::path>& earlier_bin_dirs,
                                                      Unreadable unreadable) {
  ZV_TRY(home, profiles_home());
  const BlockOwner owner(bin_dir, earlier_bin_dirs);
  // Which profiles hold a block of the root's: no other root writes one, so where none does
  // there is nothing to change, and nothing of the home's is needed (a home that is not there).
  // What a killed registration's profile writes left goes whether or not a block does.
  for (const auto& profile : get_shell_profiles(home)) remove_killed_writes(profile);
  auto holding = [&]() -> Result<std::vector<fs::path>> {
    std::vector<fs::path> profiles;
    for (const auto& profile : get_shell_profiles(home)) {
      auto holds = holds_block(profile, owner);
      if (!holds && unreadable == Unreadable::Skipped) continue;
      if (!holds) return fail("读取 " + path_text(profile) + " 失败: " + holds.error());
      if (*holds) profiles.push_back(profile);
    }
    return profiles;
  };
  ZV_TRY(any, holding());
  std::optional<data::FileLock> lock;
  if (!any.empty()) {
    ZV_TRY(taken, lock_shell_profiles(home));
    lock.emplace(std::move(taken));
  }
  ProfileBlockEdits edits(home, std::move(lock), owner, read_home_profile_record(home), earlier);
  const ProfileRecord record = edits.record_;
  // Put back where a removal is taken back; a folder no block can be written for has none.
  if (auto block = path_block(bin_dir)) edits.block_ = std::move(*block);
  if (any.empty()) return edits;
  ZV_TRY(held, holding());
  for (const auto& profile : held) {
    ZV_TRY(edit, ProfileEdit::prepare(profile, [=](const Text& text) -> Result<Text> {
             return without_block(text, owner, record, profile);
           }));
    edits.edits_.push_back({profile, std::move(edit)});
  }
  return edits;
}

ProfileBlockEdits::ProfileBlockEdits(fs::path home, std::optional<data::FileLock> lock,
                                     BlockOwner owner, const Result<ProfileRecord>& home_record,
                                     const ProfileRecord& earlier)
    : home_(std::move(home)), lock_(std::move(lock)), owner_(std::move(owner)) {
  // One that cannot be read names nothing here: the root's own record still does.
  if (home_record) {
    home_record_ = *home_record;
  } else {
    home_record_unreadable_ = home_record.error();
  }
  record_ = home_record_.merged(earlier);
}

Status ProfileBlockEdits::keep_home_record(const ProfileRecord& next) {
  if (!home_record_unreadable_.empty()) {
    home_record_left_ = true;
    return {};
  }
  return write_home_profile_record(home_, next);
}

std::string ProfileBlockEdits::record_note() const {
  return home_record_left_ ? home_record_unreadable_ : "";
}

bool ProfileBlockEdits::changes() const {
  return std::any_of(edits_.begin(), edits_.end(), [](const Edit& e) { return e.edit.changes(); });
}

std::string ProfileBlockEdits::changes_text() const {
  std::string out;
  for (const auto& [profile, edit] : edits_) {
    if (!edit.changes()) continue;
    const char* what = !edit.before() ? "已新建 " : !edit.after() ? "已删除 " : "已更改 ";
    out += (out.empty() ? "" : "; ") + std::string(what) + path_text(profile);
  }
  return out;
}

ProfileRecord ProfileBlockEdits::record_after() const {
  ProfileRecord next = record_;
  for (const auto& [profile, edit] : edits_) {
    const std::string name = path_text(profile);
    const bool made = created(record_, profile) || (adding_ && !edit.before());
    std::optional<size_t> at;
    if (adding_)
      at = with_path_block(own_text(edit.before(), owner_, record_, profile), "").added_break;
    if (!at) at = added_break(record_, profile);
    std::erase(next.created, name);
    next.added_breaks.erase(name);
    const Text& after = edit.after();
    // A profile without a block of any root's is the user's as it is now.
    if (!after) continue;
    const std::string bare = without_path_blocks(*after, BlockOwner::any(), std::nullopt);
    if (bare == *after) continue;
    if (made && bare.empty()) next.created.push_back(name);
    if (at && *at < after->size() && (*after)[*at] == '\n') next.added_breaks[name] = *at;
  }
  return next;
}

Status ProfileBlockEdits::apply() {
  const ProfileRecord next = record_after();
  if (!changes()) {
    // What the root recorded itself goes into the home's record, for the root's record goes: a
    // failed write says so, or that record would be lost.
    if (next != home_record_) return keep_home_record(next);
    return {};
  }
  // On record before any profile changes, so that a process ended meanwhile leaves it known; a
  // line break or a profile the record names is taken away only while the profile bears it out.
  ZV_CHECK(keep_home_record(next.merged(record_)));
  for (size_t i = 0; i < edits_.size(); ++i) {
    auto applied = edits_[i].edit.apply();
    if (applied) continue;
    for (size_t j = 0; j < i; ++j) {
      const auto& [profile, edit] = edits_[j];
      if (!edit.changes()) continue;
      // Changed again since: the root's block is where the profile had one, and nowhere else.
      const bool had = edit.before() &&
                       without_path_blocks(*edit.before(), owner_, std::nullopt) != *edit.before();
      (void)edit.undo([=, owner = owner_, record = record_, adding = adding_,
                       block = block_](const Text& text) -> Result<Text> {
        if (!had) return without_block(text, owner, record, profile);
        if (adding) return text;
        return with_block(text, block, owner, record, profile);
      });
    }
    if (adding_) return fail(applied.error() + std::string(kWithoutPath));
    return applied;
  }
  // The record written before names everything this edit might have made; a failed narrowing
  // leaves it so, which only takes away what the profiles still bear out, and the profiles are
  // changed already: the answer stays theirs.
  (void)keep_home_record(record_after());
  return {};
}

Status unix_add_to_path(const fs::path& bin_dir) {
  ZV_TRY(edits, ProfileBlockEdits::adding(bin_dir, {}));
  return edits.apply();
}

std::vector<fs::path> bin_dirs_in_profile(const fs::path& profile) {
  BlockFinder finder(BlockOwner::any());
  if (!find_blocks(profile, finder)) return {};
  (void)finder.found();
  return finder.bin_dirs();
}

std::vector<fs::path> bin_dirs_in_profiles(const fs::path& home) {
  std::vector<fs::path> dirs;
  for (const auto& profile : get_shell_profiles(home)) {
    for (const auto& dir : bin_dirs_in_profile(profile)) {
      if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    }
  }
  return dirs;
}

bool profiles_hold_block(const fs::path& home, const fs::path& bin_dir) {
  const BlockOwner owner(bin_dir);
  for (const auto& profile : get_shell_profiles(home)) {
    if (auto holds = holds_block(profile, owner); holds && *holds) return true;
  }
  return false;
}

}  // namespace zv::shell
