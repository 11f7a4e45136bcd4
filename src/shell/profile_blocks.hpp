#pragma once
// A data root's PATH block in the user's shell profiles: added, taken away and looked for. The
// profiles are shared by every data root (and by the user and other programs), so a root edits
// only its own block, and the edits of all roots take turns on the user's lock.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "data/file_lock.hpp"
#include "shell/path_block.hpp"
#include "shell/profile_file.hpp"
#include "shell/profile_record.hpp"

namespace zv::shell {

std::vector<std::filesystem::path> get_shell_profiles(const std::filesystem::path& home);

// The home folder whose profiles are edited: an absolute one, else "无法获取 HOME 目录".
Result<std::filesystem::path> profiles_home();

// The changes of the data root's block in every profile, each made ready before any is made,
// with the user's lock held from the first read until they are dropped. What they write besides
// the block is kept in the home's record (profile_record.hpp); `earlier` is what the root's own
// record says of that (its copy of the home's, or what an earlier version kept there alone).
class ProfileBlockEdits {
 public:
  // The block for `bin_dir` last in each profile, in place of the root's blocks there: for
  // `bin_dir`, and for `earlier_bin_dirs` where the root's registration put them before a move. One
  // that cannot be read (whose lines would be replaced by the block alone), that would grow past
  // what its reader takes, that may not be written or whose folder takes no file fails with no
  // profile changed.
  static Result<ProfileBlockEdits> adding(
      const std::filesystem::path& bin_dir, const ProfileRecord& earlier,
      const std::vector<std::filesystem::path>& earlier_bin_dirs = {});
  // The root's blocks taken away (for `bin_dir`, and for `earlier_bin_dirs`), and, with the last
  // block of any root in a profile, the line break put before the blocks and a profile made for
  // them. Only a profile that holds a block of the root's is read whole; one that cannot be looked
  // through fails, or is skipped. `adding`'s failures of a profile name the way on: a registration
  // without PATH.
  enum class Unreadable {
    Fails,
    Skipped,  // for a change that only tidies up: what cannot be read stays as it is
  };
  static Result<ProfileBlockEdits> removing(
      const std::filesystem::path& bin_dir, const ProfileRecord& earlier,
      const std::vector<std::filesystem::path>& earlier_bin_dirs = {},
      Unreadable unreadable = Unreadable::Fails);

  // Whether applying them changes a profile.
  bool changes() const;
  // Each profile they change, named with what they do to it ("已更改 …", "已新建 …", "已删除 …",
  // joined with "; "); empty when they change none.
  std::string changes_text() const;

  // Makes every change or none: a profile changed before a failure gets its own text back.
  Status apply();

  // The home's record once they are made (as of the texts they are made from); a root keeps a
  // copy in its own record, so that either one lost leaves the other.
  ProfileRecord record() const { return record_after(); }
  // What is on record while they are being made: that, and all the records said before, so that
  // a process ended meanwhile leaves it known.
  ProfileRecord record_while_applying() const { return record_after().merged(record_); }
  // For the answer's end: the home's record could not be read, so `apply` left it as it was (""
  // when it was read, or needed no change).
  std::string record_note() const;

 private:
  struct Edit {
    std::filesystem::path profile;
    ProfileEdit edit;
  };
  ProfileBlockEdits(std::filesystem::path home, std::optional<data::FileLock> lock,
                    BlockOwner owner, const Result<ProfileRecord>& home_record,
                    const ProfileRecord& earlier);
  // The home's record once the changes are made (as of the texts they were last made from).
  ProfileRecord record_after() const;
  // Writes the home's record, where it could be read.
  Status keep_home_record(const ProfileRecord& next);

  std::filesystem::path home_;
  std::optional<data::FileLock> lock_;  // none while there is nothing to change
  BlockOwner owner_;
  ProfileRecord home_record_;           // as it was read
  ProfileRecord record_;                // that, with what the root recorded itself
  std::string home_record_unreadable_;  // why it could not be read ("" when it was)
  bool home_record_left_ = false;       // a change of it was left out for that
  bool adding_ = false;
  std::string block_;  // the root's block
  std::vector<Edit> edits_;
};

// Puts the block for `bin_dir` at the end of each profile (see ProfileBlockEdits::adding).
Status unix_add_to_path(const std::filesystem::path& bin_dir);

// The wrapper folders the blocks of every data root in `profile` name, in the order of the
// blocks; a profile that cannot be read names none.
std::vector<std::filesystem::path> bin_dirs_in_profile(const std::filesystem::path& profile);

// The wrapper folders the blocks of every data root in the profiles in `home` name, each once;
// a profile that cannot be read names none.
std::vector<std::filesystem::path> bin_dirs_in_profiles(const std::filesystem::path& home);

// Whether one of the profiles in `home` holds the block of the root whose wrappers' folder is
// `bin_dir`. Each is read in pieces, so a profile of any size is never held whole; one that
// cannot be read holds none.
bool profiles_hold_block(const std::filesystem::path& home, const std::filesystem::path& bin_dir);

}  // namespace zv::shell
