/*
 * Reads whole files as bytes or text, sums the sizes of folder trees and writes files in place
 * through a temporary file and a rename. read_bytes turns read_file's result into a bool and an
 * out-parameter, and both text readers build on it. An atomic write runs write_file_atomic, then
 * write_file_atomic_at, then staged_file_at: the path is checked and its folder opened, the
 * content is written and synced into a temporary file, and only then is that file renamed over the
 * name.
 */
#include "data/file_helpers.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <set>

#include "core/subprocess.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/file_io.hpp"
#include "data/open_below.hpp"
#include "data/temp_file.hpp"

namespace zv::data {

bool read_bytes(const fs::path& path, std::string& out, const ReadRules& rules) {
  auto bytes = read_file(path, rules);
  if (!bytes) return false;
  out = std::move(*bytes);
  return true;
}

unsigned new_file_mode() {
  // The default when /proc cannot be read or parsed, giving 0644.
  mode_t mask = 022;
  std::string status;
  if (read_bytes("/proc/self/status", status)) {
    constexpr std::string_view kKey = "\nUmask:";
    const size_t at = status.find(kKey);
    if (at != std::string::npos) {
      const std::string_view rest = std::string_view(status).substr(at + kKey.size());
      const std::string_view value = trim_ascii(rest.substr(0, rest.find('\n')));
      unsigned parsed = 0;
      const char* end = value.data() + value.size();
      auto [stop, ec] = std::from_chars(value.data(), end, parsed, 8);
      // The value is octal: "0022" parses to 022, so the mode is 0666 & ~022 = 0644. An empty
      // value, trailing text or a value above 0777 keeps the default.
      if (!value.empty() && ec == std::errc() && stop == end && parsed <= 0777) mask = parsed;
    }
  }
  // A umask of 077, for example, gives 0600.
  return 0666 & ~mask;
}

bool read_text_strict(const fs::path& path, std::string& out, const ReadRules& rules) {
  return read_bytes(path, out, rules) && is_valid_utf8(out);
}

std::string read_text_lossy(const fs::path& path, const ReadRules& rules) {
  std::string bytes;
  if (!read_bytes(path, bytes, rules)) return {};
  return utf8_lossy(bytes);
}

namespace {

uint64_t dir_size(const fs::path& path, std::set<std::pair<dev_t, ino_t>>& seen) {
  struct stat st;
  // stat follows links, so a link to a folder is walked like the folder itself.
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  // The (device, inode) pair names a folder however it is reached, so a second visit adds 0.
  if (!seen.insert({st.st_dev, st.st_ino}).second) return 0;
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) return 0;
  uint64_t total = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // An iteration error ends this folder's walk and keeps what was summed so far.
    if (ec) break;
    struct stat est;
    // An entry that vanished or cannot be read is skipped.
    if (::stat(it->path().c_str(), &est) != 0) continue;
    if (S_ISREG(est.st_mode)) {
      total += static_cast<uint64_t>(est.st_size);
    } else if (S_ISDIR(est.st_mode)) {
      total += dir_size(it->path(), seen);
    }
  }
  return total;
}

}  // namespace

uint64_t dir_size_bytes(const fs::path& path) {
  std::set<std::pair<dev_t, ino_t>> seen;
  return dir_size(path, seen);
}

Result<TempFile> staged_file_at(int dir_fd, const std::string& name, std::string_view content,
                                unsigned mode, ExistingMode existing) {
  ZV_CHECK(check_path_text(name));
  // Removes temporary files that killed writers left behind before adding a new one.
  remove_dead_temp_files(dir_fd);
  struct stat st;
  // With Keep, an existing regular file lends its permission bits, special bits included.
  // AT_SYMLINK_NOFOLLOW means a link at the name lends nothing.
  if (existing == ExistingMode::Keep &&
      ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
  }
  ZV_TRY(tmp, TempFile::create(dir_fd, mode));
  // Sets the mode exactly, whatever mode the create applied.
  if (::fchmod(tmp.fd(), mode) != 0) return fail(os_error_text(errno));
  ZV_CHECK(write_all(tmp.fd(), content));
  // The content reaches the disk before the caller can rename the file into place.
  ZV_CHECK(tmp.sync());
  return tmp;
}

Status write_file_atomic_at(int dir_fd, const std::string& name, std::string_view content,
                            unsigned mode, ExistingMode existing) {
  ZV_TRY(tmp, staged_file_at(dir_fd, name, content, mode, existing));
  return tmp.rename_to(name);
}

Status write_file_atomic(const fs::path& path, std::string_view content, unsigned mode,
                         ExistingMode existing) {
  ZV_CHECK(check_path_text(path));
  // A bare file name has an empty parent, so it resolves in the working folder.
  fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  // Links in the folder path are followed; only the last component is replaced.
  ZV_TRY(dir, open_dir(folder, Links::Follow));
  return write_file_atomic_at(dir.get(), path.filename().string(), content, mode, existing);
}

}  // namespace zv::data
