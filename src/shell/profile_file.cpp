#include "shell/profile_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/regular_file.hpp"
#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/destination.hpp"
#include "data/file_helpers.hpp"
#include "data/open_below.hpp"
#include "data/owned_identity.hpp"
#include "data/temp_file.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;

// A profile that changes at every look is given up on after this many.
constexpr int kTries = 8;

SwapHook& swap_hook() {
  static SwapHook hook;
  return hook;
}

void run_swap_hook(SwapStep step, const fs::path& profile) {
  if (const auto& hook = swap_hook()) hook(step, profile);
}

// Runs the hook's Done step when it goes out of scope, however the look ended.
struct SwapStepDone {
  const fs::path& profile;
  ~SwapStepDone() { run_swap_hook(SwapStep::Done, profile); }
};

// Where `profile`'s links lead: the folder they end in and the file's name there.
Result<data::WalkedPath> reach(const fs::path& profile) {
  ZV_CHECK(check_path_text(profile));
  if (!profile.is_absolute()) return fail(os_error_text(EINVAL));
  data::WalkedPath place = data::walk_path(profile, data::PathKind::File, Links::Follow);
  if (place.kernel_tree) return fail("它指向 /proc、/sys 或 /dev 中的位置");
  if (place.error) return fail(os_error_text(place.error));
  if (place.last.empty()) return fail(os_error_text(EISDIR));
  return place;
}

// The file `place` names, opened for reading; not open when nothing is there.
Result<UniqueFd> open_reached(const data::WalkedPath& place) {
  if (!place.missing.empty()) return UniqueFd();
  struct stat st;
  if (::fstatat(place.folder.get(), place.last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return UniqueFd();
    return fail(os_error_text(errno));
  }
  return open_regular_file_at(place.folder.get(), place.last, O_RDONLY, Links::Refuse);
}

Result<ProfileLook> look_at(const fs::path& profile) {
  ZV_TRY(place, reach(profile));
  ZV_TRY(fd, open_reached(place));
  ProfileLook look{.place = std::move(place)};
  if (!fd) return look;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return fail(os_error_text(errno));
  look.dev = st.st_dev;
  look.ino = st.st_ino;
  // Edited whole in memory, so only up to the cap of the files the program manages.
  ZV_TRY(text, read_open_file(fd.get(), kSmallFileCap));
  look.text = std::move(text);
  return look;
}

// Whether the profile is still what `look` saw: nothing where nothing was, or the same file
// (device and inode: not one renamed into its place) with the same bytes.
bool unchanged(const ProfileLook& look) {
  auto fd = open_reached(look.place);
  if (!fd) return false;
  if (!*fd) return !look.text;
  if (!look.text || !data::is_same_file(fd->get(), look.dev, look.ino)) return false;
  auto now = read_open_file(fd->get(), kSmallFileCap);
  return now && *now == *look.text;
}

// A profile takes a new text only where an export could be written: never in place of a file
// of the program's, reached through links or as another name (a hard link) of it, and never in
// place of a link, folder or FIFO.
Status judge(const ProfileLook& look, const fs::path& profile) {
  if (data::reaches_owned_place(look.place)) {
    return fail("它是或指向程序管理的文件，未做任何更改");
  }
  if (!look.place.missing.empty()) return fail(os_error_text(ENOENT));
  UniqueFd folder(::fcntl(look.place.folder.get(), F_DUPFD_CLOEXEC, 0));
  if (!folder) return fail(os_error_text(errno));
  const auto destination =
      data::Destination::in_folder(std::move(folder), profile, look.place.last);
  return destination.check_replaceable(look.place.last);
}

}  // namespace

Result<ProfileEdit> ProfileEdit::prepare(const fs::path& profile, ProfileRewrite rewrite) {
  ProfileEdit edit(profile, std::move(rewrite));
  ZV_CHECK(edit.make_ready());
  return edit;
}

Status ProfileEdit::make_ready() {
  const std::string name = path_text(profile_);
  staged_.reset();
  auto look = look_at(profile_);
  if (!look) return fail("读取 " + name + " 失败: " + look.error());
  look_ = std::move(*look);
  data::remove_dead_temp_files(look_.place.folder.get());
  ZV_TRY(after, rewrite_(look_.text));
  after_ = std::move(after);
  if (!changes()) return {};
  auto staged = [&]() -> Result<data::TempFile> {
    ZV_CHECK(judge(look_, profile_));
    // A new profile gets 0666 less the umask; one there keeps its mode.
    return data::staged_file_at(look_.place.folder.get(), look_.place.last, after_.value_or(""),
                                data::new_file_mode(), data::ExistingMode::Keep);
  }();
  if (!staged) return fail("写入 " + name + " 失败: " + staged.error());
  staged_.emplace(std::move(*staged));
  return {};
}

Status ProfileEdit::apply() {
  for (int tries = 1; changes(); ++tries) {
    {
      run_swap_hook(SwapStep::Checking, profile_);
      SwapStepDone done{profile_};
      if (unchanged(look_)) return swap_in();
    }
    if (tries == kTries) {
      return fail("写入 " + path_text(profile_) + " 失败: 它在修改期间一再被其他程序改动（已试 " +
                  std::to_string(kTries) + " 次），未做任何更改");
    }
    ZV_CHECK(make_ready());
  }
  return {};
}

Status ProfileEdit::swap_in() {
  Status swapped = after_ ? staged_->rename_to(look_.place.last) : Status();
  if (!after_ && ::unlinkat(look_.place.folder.get(), look_.place.last.c_str(), 0) != 0 &&
      errno != ENOENT) {
    swapped = fail(os_error_text(errno));
  }
  if (!swapped) return fail("写入 " + path_text(profile_) + " 失败: " + swapped.error());
  return {};
}

Status ProfileEdit::undo(ProfileRewrite since) const {
  ZV_TRY(back,
         prepare(profile_,
                 [written = after_, original = look_.text, since = std::move(since)](
                     const std::optional<std::string>& text) -> Result<std::optional<std::string>> {
                   if (text == written) return original;
                   return since(text);
                 }));
  return back.apply();
}

void remove_killed_writes(const fs::path& profile) {
  if (auto place = reach(profile)) data::remove_dead_temp_files(place->folder.get());
}

Result<UniqueFd> open_profile(const fs::path& profile) {
  ZV_TRY(place, reach(profile));
  return open_reached(place);
}

void set_profile_swap_hook(SwapHook hook) {
  swap_hook() = std::move(hook);
}

}  // namespace zv::shell
