#include "bridge/partial_download.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <utility>

#include "core/subprocess.hpp"
#include "data/file_io.hpp"

namespace zv::bridge {

namespace fs = std::filesystem;

namespace {

Error os_fail(int err) {
  return fail(os_error_text(err));
}

// Moves `from` to `to` unless something is at `to`: false then. Where the file system cannot
// rename that way, a hard link does the same.
Result<bool> rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) return os_fail(errno);
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return false;
    return os_fail(errno);
  }
  ::unlink(from.c_str());
  return true;
}

}  // namespace

Result<PartialDownload> PartialDownload::create(const fs::path& dir) {
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    fs::path path = dir / (".download-" + std::to_string(random()) + ".part");
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd) return PartialDownload(std::move(path), std::move(fd));
    if (errno != EEXIST || attempt == 100) return os_fail(errno);
  }
}

PartialDownload::PartialDownload(PartialDownload&& other) noexcept
    : path_(std::exchange(other.path_, {})), fd_(std::move(other.fd_)) {}

PartialDownload::~PartialDownload() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

Status PartialDownload::write(std::string_view bytes) {
  return data::write_all(fd_.get(), bytes);
}

Result<bool> PartialDownload::publish(const fs::path& target) {
  if (fd_ && !fd_.close()) return os_fail(errno);  // a late write error shows here
  ZV_TRY(moved, rename_no_replace(path_, target));
  if (moved) path_.clear();
  return moved;
}

}  // namespace zv::bridge
