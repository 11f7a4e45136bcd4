#include "runtime/service_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/file_io.hpp"
#include "data/open_below.hpp"
#include "data/paths.hpp"
#include "data/workspace_folder.hpp"

namespace zv::runtime {

namespace {

constexpr uint64_t kDefaultTailBytes = 40000;
constexpr uint64_t kMaxTailBytes = 400000;

}  // namespace

void to_json(Json& j, const ServiceLog& log) {
  j = Json{{"path", log.path}, {"content", log.content}, {"truncated", log.truncated}};
}

namespace {

// At most the last `max_bytes` bytes of the open regular file `fd`.
Result<FileTail> read_tail(int fd, uint64_t max_bytes) {
  auto failed = [](const char* what) { return fail(std::string(what) + os_error_text(errno)); };
  struct stat st;
  if (::fstat(fd, &st) != 0) return failed("stat log failed: ");
  FileTail tail{"", static_cast<uint64_t>(st.st_size)};
  off_t start = tail.size > max_bytes ? static_cast<off_t>(tail.size - max_bytes) : 0;
  if (::lseek(fd, start, SEEK_SET) < 0) return failed("seek log failed: ");
  // A log that grows meanwhile is read only as far as it reached when it was opened.
  char buf[65536];
  while (tail.bytes.size() < max_bytes) {
    size_t want = std::min<uint64_t>(sizeof buf, max_bytes - tail.bytes.size());
    ssize_t r = ::read(fd, buf, want);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return failed("read log failed: ");
    if (r == 0) break;
    tail.bytes.append(buf, static_cast<size_t>(r));
  }
  return tail;
}

}  // namespace

Result<FileTail> read_file_tail(const std::filesystem::path& path, uint64_t max_bytes) {
  // A FIFO or device in the file's place would block or never end: regular files only.
  auto opened = data::open_regular_file(path, O_RDONLY, data::Links::Follow);
  if (!opened) return fail("open log failed: " + opened.error());
  return read_tail(opened->get(), max_bytes);
}

Result<ServiceLog> zelmorvin_service_log(const std::string& workspace_id,
                                         std::optional<uint64_t> tail_bytes) {
  ZV_TRY(workspace, data::checked_workspace_dir(workspace_id));
  const std::string relative = "logs/zelmorvin-serve.log";
  std::filesystem::path path = workspace / relative;
  ServiceLog log{path_text(path), "", false};
  uint64_t n = tail_bytes ? std::min(*tail_bytes, kMaxTailBytes) : kDefaultTailBytes;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return log;
  // Opened below the workspace folder without following a link: a link planted in place of the
  // log or of a folder on the way is refused, wherever it points.
  auto opened = [&]() -> Result<UniqueFd> {
    ZV_TRY(ws, data::open_workspace_folder(workspace, data::MissingDirs::Allow));
    return data::open_file_below(ws.get(), relative);
  }();
  if (!opened) return fail("open log failed: " + opened.error());
  ZV_TRY(tail, read_tail(opened->get(), n));
  log.content = utf8_lossy(tail.bytes);
  log.truncated = n < tail.size;
  return log;
}

}  // namespace zv::runtime
