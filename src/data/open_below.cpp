/*
 * Resolves paths below an open folder one name at a time with openat, so no step goes through a
 * symbolic link. dir_below opens each name relative to the descriptor before it, refusing ".." and
 * names holding a NUL, and can create missing folders first. open_file_below opens the parent
 * folder this way and then the last name with links refused. A failure caused by a link in a
 * folder's place reads as a refusal, not a raw system error.
 */
#include "data/open_below.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/subprocess.hpp"

namespace zv::data {

namespace {

// A link in place of a folder fails with ELOOP, or with ENOTDIR where O_DIRECTORY is checked
// first: either reads best as the refusal it is.
Error dir_failure(int dir_fd, const char* name, int err) {
  struct stat st;
  // ENOTDIR can also mean a plain file stands there; checking the entry itself without following
  // it separates a link from that case.
  if (err == ELOOP || (err == ENOTDIR && ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISLNK(st.st_mode))) {
    return fail("refusing to follow a symbolic link");
  }
  return fail(os_error_text(err));
}

UniqueFd open_dir_at(int dir_fd, const char* name, int extra_flags) {
  return UniqueFd(
      ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | extra_flags));
}

enum class Missing { Fail, Create };

// Each folder of `relative` in turn, below the one before and never through a link; missing
// ones are made first with Missing::Create.
Result<UniqueFd> dir_below(int dir_fd, std::string_view relative, Missing missing) {
  // A fresh descriptor of "." means an empty path still answers a descriptor the caller owns,
  // apart from dir_fd.
  UniqueFd cur = open_dir_at(dir_fd, ".", 0);
  if (!cur) return dir_failure(dir_fd, ".", errno);
  while (!relative.empty()) {
    size_t slash = relative.find('/');
    std::string name(relative.substr(0, slash));
    // "a//b" gives "a", then "" (skipped below), then "b"; with no slash left the whole rest is
    // taken, so the loop ends.
    relative.remove_prefix(slash == std::string_view::npos ? relative.size() : slash + 1);
    if (name.empty() || name == ".") continue;
    // ".." would climb above dir_fd, and a NUL would cut the name short at c_str().
    if (name == ".." || name.find('\0') != std::string::npos) {
      return fail("not a plain folder name: " + name);
    }
    // EEXIST passes: the entry is then opened, and a link or file there fails at the open below.
    if (missing == Missing::Create && ::mkdirat(cur.get(), name.c_str(), 0777) != 0 &&
        errno != EEXIST) {
      return dir_failure(cur.get(), name.c_str(), errno);
    }
    UniqueFd next = open_dir_at(cur.get(), name.c_str(), O_NOFOLLOW);
    if (!next) return dir_failure(cur.get(), name.c_str(), errno);
    // Assigning closes the previous folder; only the deepest stays open.
    cur = std::move(next);
  }
  return cur;
}

}  // namespace

FolderAndName split_last_name(std::string_view relative) {
  size_t slash = relative.rfind('/');
  if (slash == std::string_view::npos) return {{}, relative};
  return {relative.substr(0, slash), relative.substr(slash + 1)};
}

Result<UniqueFd> open_dir(const std::filesystem::path& path, Links links) {
  ZV_CHECK(check_path_text(path));
  UniqueFd fd = open_dir_at(AT_FDCWD, path.c_str(), links == Links::Refuse ? O_NOFOLLOW : 0);
  if (!fd) return dir_failure(AT_FDCWD, path.c_str(), errno);
  return fd;
}

Result<UniqueFd> open_dir_below(int dir_fd, std::string_view relative) {
  return dir_below(dir_fd, relative, Missing::Fail);
}

Result<UniqueFd> make_dirs_below(int dir_fd, std::string_view relative) {
  return dir_below(dir_fd, relative, Missing::Create);
}

Result<UniqueFd> open_file_below(int dir_fd, std::string_view relative) {
  auto [folder, last] = split_last_name(relative);
  std::string name(last);
  // "a/" yields an empty last name and is refused here.
  if (name.empty() || name == "." || name == "..") return fail("not a file name: " + name);
  ZV_TRY(parent, open_dir_below(dir_fd, folder));
  return open_regular_file_at(parent.get(), name, O_RDONLY, Links::Refuse);
}

Result<std::string> read_file_below(int dir_fd, std::string_view relative, uint64_t max_bytes) {
  ZV_TRY(fd, open_file_below(dir_fd, relative));
  return read_open_file(fd.get(), max_bytes);
}

Status for_each_name(int dir_fd, const std::function<void(const char* name)>& visit) {
  // The listing owns (and closes) a descriptor of its own.
  UniqueFd listing_fd = open_dir_at(dir_fd, ".", 0);
  DIR* listing = listing_fd ? ::fdopendir(listing_fd.get()) : nullptr;
  if (!listing) return fail(os_error_text(errno));
  // After fdopendir succeeds the DIR owns the descriptor, and closedir closes it.
  listing_fd.release();
  int err = 0;
  for (;;) {
    // readdir answers null both at the end and on error; only a nonzero errno marks a failure.
    errno = 0;
    const dirent* d = ::readdir(listing);
    if (!d) {
      err = errno;
      break;
    }
    std::string_view name = d->d_name;
    if (name != "." && name != "..") visit(d->d_name);
  }
  ::closedir(listing);
  if (err != 0) return fail(os_error_text(err));
  return {};
}

bool is_same_file(int fd, dev_t dev, ino_t ino) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

}  // namespace zv::data
