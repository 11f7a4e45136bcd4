#include "data/open_below.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "core/subprocess.hpp"

namespace zv::data {

namespace {

Error dir_failure(int err) {
  if (err == ELOOP) return fail("refusing to follow a symbolic link");
  return fail(os_error_text(err));
}

UniqueFd open_dir_at(int dir_fd, const char* name, int extra_flags) {
  return UniqueFd(
      ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | extra_flags));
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
  if (!fd) return dir_failure(errno);
  return fd;
}

Result<UniqueFd> open_dir_below(int dir_fd, std::string_view relative) {
  UniqueFd cur = open_dir_at(dir_fd, ".", 0);
  if (!cur) return dir_failure(errno);
  while (!relative.empty()) {
    size_t slash = relative.find('/');
    std::string name(relative.substr(0, slash));
    relative.remove_prefix(slash == std::string_view::npos ? relative.size() : slash + 1);
    if (name.empty() || name == ".") continue;
    if (name == ".." || name.find('\0') != std::string::npos) {
      return fail("not a plain folder name: " + name);
    }
    UniqueFd next = open_dir_at(cur.get(), name.c_str(), O_NOFOLLOW);
    if (!next) return dir_failure(errno);
    cur = std::move(next);
  }
  return cur;
}

Result<UniqueFd> open_file_below(int dir_fd, std::string_view relative) {
  auto [folder, last] = split_last_name(relative);
  std::string name(last);
  if (name.empty() || name == "." || name == "..") return fail("not a file name: " + name);
  ZV_TRY(parent, open_dir_below(dir_fd, folder));
  return open_regular_file_at(parent.get(), name, O_RDONLY, Links::Refuse);
}

bool is_same_file(int fd, dev_t dev, ino_t ino) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

}  // namespace zv::data
