/*
 * Appends the page's log lines to a file in the root's logs folder, first trimming a large file to
 * its tail. trim_if_large checks the size with lstat, reopens the file refusing links and checks
 * again on the descriptor. It then reads the last 2 MiB, drops the cut first line and rewrites the
 * file before the append opens it.
 */
#include "data/frontend_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/file_io.hpp"
#include "data/masking/masking.hpp"
#include "data/owned_places.hpp"
#include "data/real_dirs.hpp"

namespace zv::data {

namespace {

constexpr off_t kTrimAbove = 5 * 1024 * 1024;
constexpr off_t kKeepTail = 2 * 1024 * 1024;

// Best effort: any failure leaves the file as it stands.
void trim_if_large(const fs::path& path) {
  struct stat st;
  // A cheap size check that avoids opening a small file.
  if (::lstat(path.c_str(), &st) != 0 || st.st_size <= kTrimAbove) return;
  auto fd = open_regular_file(path, O_RDONLY, Links::Refuse);
  // Checked again on the opened file, which may differ from what lstat saw.
  if (!fd || ::fstat(fd->get(), &st) != 0 || st.st_size <= kTrimAbove) return;
  std::string tail(static_cast<size_t>(kKeepTail), '\0');
  size_t got = 0;
  // A 6 MiB file is read from offset 4 MiB to its end.
  bool ok = ::lseek(fd->get(), st.st_size - kKeepTail, SEEK_SET) >= 0;
  while (ok && got < tail.size()) {
    ssize_t n = ::read(fd->get(), tail.data() + got, tail.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // An early end (the file shrank) keeps what was read; a read error leaves the file as it
      // stands.
      ok = n == 0;
      break;
    }
    got += static_cast<size_t>(n);
  }
  // The read descriptor is closed before write_file rewrites the path.
  fd->reset();
  if (!ok) return;
  tail.resize(got);
  // Text before the first newline is the remainder of a cut line. A tail with no newline is kept
  // whole.
  size_t nl = tail.find('\n');
  (void)write_file(path, nl == std::string::npos ? tail : tail.substr(nl + 1));
}

}  // namespace

Status append_frontend_log(const std::vector<std::string>& lines) {
  // Nothing to write creates no logs folder.
  if (lines.empty()) return {};
  auto dir = real_dir_under_root(kLogsDirName);
  if (!dir) return fail("create logs dir failed: " + dir.error());
  fs::path path = *dir / kFrontendLogName;
  trim_if_large(path);
  auto file = AppendFile::open(path, AppendFile::Mode::Create);
  if (!file) return fail("open frontend log failed: " + file.error());
  return append_log_lines(*file, lines);
}

}  // namespace zv::data
