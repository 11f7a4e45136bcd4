/*
 * Builds a Destination from a path walked once by walked_output_path, keeping the open folder, its
 * real path, the last name and any folders not yet made. make_folder creates those missing folders
 * below the held descriptor and then holds the deepest one; until then made() fails every write
 * with ENOENT. check_replaceable looks at the existing name through the held folder without
 * following a link. temp_file and write run the test hook, then these checks, and write only
 * inside the held folder. export_destination picks the path and makes its folder.
 */
#include "data/destination.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/home.hpp"
#include "core/subprocess.hpp"
#include "data/file_helpers.hpp"
#include "data/open_below.hpp"
#include "data/output_path.hpp"

namespace zv::data {

namespace fs = std::filesystem;

namespace {

// A function-local static, so the hook exists before anyone sets it; an empty function means no
// hook runs.
std::function<void()>& before_written() {
  static std::function<void()> hook;
  return hook;
}

void run_before_written() {
  if (const auto& hook = before_written()) hook();
}

}  // namespace

Result<Destination> Destination::open(const std::string& text, std::string_view argument,
                                      PathKind kind, Links last_link) {
  // The walk's error is returned unchanged; the given text is kept only to be shown.
  ZV_TRY(walked, walked_output_path(text, argument, kind, last_link));
  return Destination(std::move(walked), fs::path(text));
}

Result<Destination> Destination::file(const std::string& text, std::string_view argument,
                                      Links last_link) {
  return open(text, argument, PathKind::File, last_link);
}

Result<Destination> Destination::folder(const std::string& text, std::string_view argument) {
  return open(text, argument, PathKind::Folder, Links::Follow);
}

// Nothing is walked and nothing is missing here, so made() passes at once.
Destination Destination::in_folder(UniqueFd folder, fs::path shown, std::string name) {
  WalkedPath place;
  place.folder = std::move(folder);
  place.real = shown.parent_path();
  place.last = std::move(name);
  return Destination(std::move(place), std::move(shown));
}

Status Destination::make_folder() {
  if (place_.missing.empty()) return {};
  std::string relative;
  // Example: missing {"a","b"} gives "a/b", made in one call below the held folder, which is then
  // replaced by the deepest one while real gains "a/b".
  for (const std::string& name : place_.missing) relative += (relative.empty() ? "" : "/") + name;
  ZV_TRY(made, make_dirs_below(place_.folder.get(), relative));
  place_.folder = std::move(made);
  place_.real /= relative;
  place_.missing.clear();
  return {};
}

Status Destination::made() const {
  // The folder held is one above the destination until the rest is made.
  if (!place_.missing.empty()) return fail(os_error_text(ENOENT));
  return {};
}

Status Destination::check_replaceable(const std::string& name) const {
  // An empty name means the destination is a folder, refused as EISDIR.
  if (name.empty()) return fail(os_error_text(EISDIR));
  struct stat st;
  if (::fstatat(folder_fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Nothing by that name yet: a new file may take it.
    if (errno == ENOENT) return {};
    return fail(os_error_text(errno));
  }
  // Opened for writing as the file itself would be: a FIFO, a folder or a file that may not be
  // written is refused in the system's words.
  ZV_TRY(existing, open_regular_file_at(folder_fd(), name, O_WRONLY, Links::Refuse));
  if (::fstat(existing.get(), &st) != 0) return fail(os_error_text(errno));
  // st_nlink counts the names of one file, so any count above one is refused.
  if (st.st_nlink > 1) return fail("refusing to replace a file that has other names (hard links)");
  return {};
}

Result<TempFile> Destination::temp_file(unsigned mode) const {
  // The hook runs before made() and the other checks, so a test can change the file system between
  // the walk and the write.
  run_before_written();
  ZV_CHECK(made());
  remove_dead_temp_files(folder_fd());
  return TempFile::create(folder_fd(), mode);
}

Result<TempFile> Destination::temp_file_for(const std::string& name, unsigned mode) const {
  // The target is checked before a temporary file exists, so a refused name leaves none behind.
  ZV_CHECK(check_replaceable(name));
  return temp_file(mode);
}

Status Destination::write(std::string_view content, unsigned mode, ExistingMode existing) const {
  run_before_written();
  ZV_CHECK(made());
  ZV_CHECK(check_replaceable(name()));
  return write_file_atomic_at(folder_fd(), name(), content, mode, existing);
}

Result<Destination> export_destination(const std::optional<std::string>& dest_path,
                                       const std::string& default_name) {
  std::string text;
  if (dest_path) {
    text = *dest_path;
  } else {
    auto downloads = downloads_dir();
    if (!downloads) return fail("Cannot determine Downloads directory");
    text = (*downloads / default_name).string();
  }
  // A Downloads folder set inside a data root gets no file in the program's places either.
  ZV_TRY(dest, Destination::file(text, dest_path ? "destPath" : "destination"));
  if (auto made = dest.make_folder(); !made) {
    return fail((dest_path ? "Cannot create directory: " : "Cannot create Downloads dir: ") +
                made.error());
  }
  return dest;
}

void set_before_destination_written(std::function<void()> hook) {
  // Setting an empty function removes the hook.
  before_written() = std::move(hook);
}

}  // namespace zv::data
