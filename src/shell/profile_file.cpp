#include "shell/profile_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/subprocess.hpp"
#include "data/file_helpers.hpp"
#include "data/open_below.hpp"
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

Status ProfileChange::apply() {
  if (!remove_) return staged_.rename_to(name_);
  if (::unlinkat(dir_.get(), name_.c_str(), 0) != 0 && errno != ENOENT) {
    return fail(os_error_text(errno));
  }
  return {};
}

Result<ProfileFile> ProfileFile::read(const fs::path& profile) {
  ZV_TRY(file, link_target(profile));
  // Edited whole in memory, so only up to the cap of the files the program manages.
  ZV_TRY(text, data::read_file_if_present(
                   file, {.max_bytes = data::kSmallFileCap, .links = data::Links::Refuse}));
  return ProfileFile(std::move(file), std::move(text));
}

Result<ProfileChange> ProfileFile::prepare(std::optional<std::string_view> text) const {
  const fs::path folder = file_.parent_path().empty() ? fs::path(".") : file_.parent_path();
  ZV_TRY(dir, data::open_dir(folder, Links::Follow));
  const std::string name = file_.filename().string();
  const unsigned new_mode = 0666 & ~runtime::own_umask().value_or(022);
  ZV_TRY(staged, data::staged_file_at(dir.get(), name, text.value_or(""), new_mode,
                                      data::ExistingMode::Keep));
  return ProfileChange(std::move(dir), name, std::move(staged), !text);
}

Status ProfileFile::put_back() const {
  if (text_) {
    ZV_TRY(change, prepare(*text_));
    return change.apply();
  }
  if (::unlink(file_.c_str()) != 0 && errno != ENOENT) return fail(os_error_text(errno));
  return {};
}

}  // namespace zv::shell
