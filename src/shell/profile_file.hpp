#pragma once
// A shell profile is the user's file, and others change it too (the user's editor, an installer
// appending a line), often through a link into a dotfiles folder. It is reached with the
// descriptor walker, so the file its links lead to is what is read, judged and written, and a
// link stays a link; a file of the program's is never taken for one. It is changed by compare
// and swap: the new text goes to a synced temporary file beside it, the profile is looked at
// again right before the rename, and when it changed meanwhile the change is made again from its
// new text. Only a writer that changes it between that look and the rename goes unseen: no
// lock of ours holds another program back.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "core/unique_fd.hpp"
#include "data/temp_file.hpp"
#include "data/walked_path.hpp"

namespace zv::shell {

// A profile's next text made from its text now (none: no file is there, or none is to be); an
// error stops the change with nothing changed.
using ProfileRewrite =
    std::function<Result<std::optional<std::string>>(const std::optional<std::string>& text)>;

// One look at a profile: the folder its links lead to and the name there, and what that file
// was (none: nothing was there).
struct ProfileLook {
  data::WalkedPath place;
  std::optional<std::string> text;
  dev_t dev = 0;
  ino_t ino = 0;
};

class ProfileEdit {
 public:
  // Reads `profile` and makes its rewrite ready, changing nothing yet: a profile that cannot be
  // read fails as such ("读取 … 失败: …"), one that may not or cannot take its new text as a
  // write ("写入 … 失败: …"); a rewrite's error is the answer as it is.
  static Result<ProfileEdit> prepare(const std::filesystem::path& profile, ProfileRewrite rewrite);

  // The text the ready change is made from.
  const std::optional<std::string>& before() const { return look_.text; }
  // The text the ready change puts in its place (none: no file).
  const std::optional<std::string>& after() const { return after_; }
  // Whether the ready change changes the profile.
  bool changes() const { return after_ != look_.text; }

  // Puts the ready change in place, once the profile was looked at again right before: when it
  // is no longer what the change was made from (another file, other bytes), the change is made
  // again from what it is now. A profile that keeps changing is given up on after a few tries,
  // left as it is.
  Status apply();
  // Takes back an applied change: puts back the text it replaced while the profile still holds
  // what `apply` wrote; `since` makes the text when it changed after that.
  Status undo(ProfileRewrite since) const;

 private:
  ProfileEdit(std::filesystem::path profile, ProfileRewrite rewrite)
      : profile_(std::move(profile)), rewrite_(std::move(rewrite)) {}
  // Looks at the profile and makes its new text ready.
  Status make_ready();
  Status swap_in();

  std::filesystem::path profile_;
  ProfileRewrite rewrite_;
  ProfileLook look_;
  std::optional<std::string> after_;
  std::optional<data::TempFile> staged_;  // the new text, or for a removal an empty file
};

// Removes beside `profile` (where its links lead) what killed writes of it left: whole copies of
// a profile, the program's own. An edit does so whenever it looks at the profile.
void remove_killed_writes(const std::filesystem::path& profile);
// The profile opened for reading, reached as an edit reaches it; not open when no file is there.
Result<UniqueFd> open_profile(const std::filesystem::path& profile);

// For tests: runs right before a profile (named as given) is looked at again (Checking), and
// once that look and what it led to (the rename, or the change made again) are done (Done).
enum class SwapStep { Checking, Done };
using SwapHook = std::function<void(SwapStep, const std::filesystem::path& profile)>;
void set_profile_swap_hook(SwapHook hook);

}  // namespace zv::shell
