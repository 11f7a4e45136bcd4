#include "shell/profile_blocks.hpp"

#include <algorithm>
#include <cstdint>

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

Result<fs::path> home_folder() {
  auto home = home_dir();
  // A relative one would name a place that depends on the working folder.
  if (!home || !home->is_absolute()) return fail("无法获取 HOME 目录");
  return *home;
}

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
std::string own_text(const Text& text, const BlockOwner& owner, const ProfileRecord& earlier,
                     const fs::path& profile) {
  return without_path_blocks(text.value_or(""), owner, added_break(earlier, profile));
}

// Whether the profile is one a registration makes for its block: it is not there, or it holds
// nothing but what an earlier registration made it for.
bool made_for_block(const Text& text, const std::string& own, const ProfileRecord& earlier,
                    const fs::path& profile) {
  return !text || (created(earlier, profile) && own.empty());
}

Result<Text> with_block(const Text& text, const std::string& block, const BlockOwner& owner,
                        const ProfileRecord& earlier, const fs::path& profile) {
  auto with = with_path_block(own_text(text, owner, earlier, profile), block);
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

}  // namespace

std::vector<fs::path> get_shell_profiles(const fs::path& home) {
  // bash on Debian reads ~/.bashrc; ~/.bash_profile is edited only where the user has one, since
  // creating it would hide ~/.profile from login shells.
  std::vector<fs::path> profiles = {home / ".zshrc"};
  std::error_code ec;
  if (fs::exists(home / ".bash_profile", ec)) profiles.push_back(home / ".bash_profile");
  profiles.push_back(home / ".bashrc");
  return profiles;
}

Result<ProfileBlockEdits> ProfileBlockEdits::adding(
    const fs::path& bin_dir, const ProfileRecord& earlier,
    const std::optional<fs::path>& earlier_bin_dir) {
  ZV_TRY(block, path_block(bin_dir));
  ZV_TRY(home, home_folder());
  ZV_TRY(lock, lock_shell_profiles(home));
  const BlockOwner owner(bin_dir, earlier_bin_dir);
  ProfileBlockEdits edits(std::move(lock), owner, earlier);
  edits.adding_ = true;
  for (const auto& profile : get_shell_profiles(home)) {
    ZV_TRY(edit, ProfileEdit::prepare(profile, [=](const Text& text) {
             return with_block(text, block, owner, earlier, profile);
           }));
    edits.edits_.push_back({profile, std::move(edit)});
  }
  return edits;
}

Result<ProfileBlockEdits> ProfileBlockEdits::removing(
    const fs::path& bin_dir, const ProfileRecord& record,
    const std::optional<fs::path>& earlier_bin_dir) {
  ZV_TRY(home, home_folder());
  ZV_TRY(lock, lock_shell_profiles(home));
  const BlockOwner owner(bin_dir, earlier_bin_dir);
  ProfileBlockEdits edits(std::move(lock), owner, record);
  for (const auto& profile : get_shell_profiles(home)) {
    ZV_TRY(edit, ProfileEdit::prepare(profile, [=](const Text& text) -> Result<Text> {
             return without_block(text, owner, record, profile);
           }));
    edits.edits_.push_back({profile, std::move(edit)});
  }
  return edits;
}

ProfileRecord ProfileBlockEdits::record() const {
  if (!adding_) return record_;
  ProfileRecord record;
  for (const auto& [profile, edit] : edits_) {
    const std::string own = own_text(edit.before(), owner_, record_, profile);
    const std::string name = path_text(profile);
    if (made_for_block(edit.before(), own, record_, profile)) record.created.push_back(name);
    if (auto at = with_path_block(own, "").added_break) record.added_breaks[name] = *at;
  }
  return record;
}

Status ProfileBlockEdits::apply() {
  for (size_t i = 0; i < edits_.size(); ++i) {
    auto applied = edits_[i].edit.apply();
    if (applied) continue;
    const ProfileRecord record = this->record();
    for (size_t j = 0; j < i; ++j) {
      const auto& [profile, edit] = edits_[j];
      if (!edit.changes()) continue;
      // Changed again since: the root's block goes where the profile had none, and stays
      // where it had one.
      const bool had = edit.before() &&
                       without_path_blocks(*edit.before(), owner_, std::nullopt) != *edit.before();
      (void)edit.undo([=, owner = owner_](const Text& text) -> Result<Text> {
        return had ? text : without_block(text, owner, record, profile);
      });
    }
    return applied;
  }
  return {};
}

Result<ProfileRecord> unix_add_to_path(const fs::path& bin_dir, const ProfileRecord& earlier) {
  ZV_TRY(edits, ProfileBlockEdits::adding(bin_dir, earlier));
  ZV_CHECK(edits.apply());
  return edits.record();
}

bool profiles_hold_block(const fs::path& home, const fs::path& bin_dir) {
  for (const auto& profile : get_shell_profiles(home)) {
    auto fd = open_profile(profile);
    if (!fd || !*fd) continue;
    BlockFinder finder{BlockOwner(bin_dir)};
    data::FilePieces pieces(fd->get(), UINT64_MAX);
    for (;;) {
      auto piece = pieces.next();
      if (!piece) break;
      if (piece->empty()) {
        if (finder.found()) return true;
        break;
      }
      if (!finder.add(*piece)) break;
    }
  }
  return false;
}

}  // namespace zv::shell
