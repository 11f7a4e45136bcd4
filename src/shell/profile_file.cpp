#include "shell/profile_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/subprocess.hpp"
#include "data/file_helpers.hpp"
#include "runtime/process_info.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;

// Where a chain of links from `path` ends: a file, or the name a missing one would have. A
// relative link is read from its own folder, as the system reads it.
Result<fs::path> link_target(fs::path path) {
  for (int links = 0;; ++links) {
    ZV_CHECK(check_path_text(path));
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      return fail(os_error_text(errno));
    }
    if (!S_ISLNK(st.st_mode)) return path;
    if (links == kMaxLinks) return fail(os_error_text(ELOOP));
    std::error_code ec;
    fs::path target = fs::read_symlink(path, ec);
    if (ec) return fail(os_error_text(ec.value()));
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
}

}  // namespace

Result<ProfileFile> ProfileFile::read(const fs::path& profile) {
  ZV_TRY(file, link_target(profile));
  // Edited whole in memory, so only up to the cap of the files the program manages.
  ZV_TRY(text, data::read_file_if_present(
                   file, {.max_bytes = data::kSmallFileCap, .links = data::Links::Refuse}));
  return ProfileFile(std::move(file), std::move(text));
}

Status ProfileFile::write(std::string_view text) const {
  const unsigned new_mode = 0666 & ~runtime::own_umask().value_or(022);
  return data::write_file_atomic(file_, text, new_mode, data::ExistingMode::Keep);
}

Status ProfileFile::put_back() const {
  if (text_) return write(*text_);
  if (::unlink(file_.c_str()) != 0 && errno != ENOENT) return fail(os_error_text(errno));
  return {};
}

}  // namespace zv::shell
