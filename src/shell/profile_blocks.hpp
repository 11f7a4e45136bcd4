#pragma once
// A data root's PATH block in the user's shell profiles: added, taken away and looked for. The
// profiles are shared by every data root (and by the user and other programs), so a root edits
// only its own block, and the edits of all roots take turns on the user's lock.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "data/file_lock.hpp"
#include "shell/path_block.hpp"
#include "shell/profile_file.hpp"

namespace zv::shell {

// What a registration did to the profiles (their paths as text) besides adding its block, so
// that an unregistration takes back exactly that and nothing of the user's.
struct ProfileRecord {
  // Where a line break was put before the block, the profile's text not ending with one.
  std::map<std::string, size_t> added_breaks;
  // Profiles that were not there (or a link to a missing file): made for the block alone.
  std::vector<std::string> created;
  bool operator==(const ProfileRecord&) const = default;
};

std::vector<std::filesystem::path> get_shell_profiles(const std::filesystem::path& home);

// The changes of the data root's block in every profile, each made ready before any is made,
// with the user's lock held from the first read until they are dropped.
class ProfileBlockEdits {
 public:
  // The block for `bin_dir` last in each profile, in place of the root's blocks there: for
  // `bin_dir`, and for `earlier_bin_dir` where the root's recorded registration put them (with
  // what `earlier` records of them). One that cannot be read (whose lines would be replaced by
  // the block alone), that would grow past what its reader takes, that may not be written or
  // whose folder takes no file fails with no profile changed.
  static Result<ProfileBlockEdits> adding(
      const std::filesystem::path& bin_dir, const ProfileRecord& earlier,
      const std::optional<std::filesystem::path>& earlier_bin_dir = {});
  // The root's blocks taken away (for `bin_dir`, and for `earlier_bin_dir` where the root's
  // recorded registration put them), and what `record` says came with them; a profile that a
  // registration made and that holds nothing else goes.
  static Result<ProfileBlockEdits> removing(
      const std::filesystem::path& bin_dir, const ProfileRecord& record,
      const std::optional<std::filesystem::path>& earlier_bin_dir = {});

  // What the additions do besides adding the block, as of the texts they are made from (once
  // applied: the texts they were last made from).
  ProfileRecord record() const;

  // Makes every change or none: a profile changed before a failure gets its own text back.
  Status apply();

 private:
  struct Edit {
    std::filesystem::path profile;
    ProfileEdit edit;
  };
  ProfileBlockEdits(data::FileLock lock, BlockOwner owner, ProfileRecord record)
      : lock_(std::move(lock)), owner_(std::move(owner)), record_(std::move(record)) {}

  data::FileLock lock_;
  BlockOwner owner_;
  ProfileRecord record_;  // the earlier registration's, or the one being taken back
  bool adding_ = false;
  std::vector<Edit> edits_;
};

// Puts the block for `bin_dir` at the end of each profile and answers what it did besides (see
// ProfileBlockEdits::adding).
Result<ProfileRecord> unix_add_to_path(const std::filesystem::path& bin_dir,
                                       const ProfileRecord& earlier = {});

// Whether one of the profiles in `home` is UTF-8 text that holds the block of the root whose
// wrappers' folder is `bin_dir`. Each is read in pieces, so a profile of any size is never held
// whole; one that cannot be read holds none.
bool profiles_hold_block(const std::filesystem::path& home, const std::filesystem::path& bin_dir);

}  // namespace zv::shell
