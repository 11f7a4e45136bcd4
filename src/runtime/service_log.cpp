#include "runtime/service_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/utf8.hpp"
#include "data/file_io.hpp"
#include "data/masking/masking.hpp"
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

// At most the last `max_bytes` bytes of the open regular file `fd`, its secrets masked.
Result<FileTail> read_tail(int fd, uint64_t max_bytes, const data::SecretValues& known) {
  ZV_TRY(end, data::read_masked_log_end(fd, max_bytes, known));
  return FileTail{std::move(end.bytes), end.size};
}

}  // namespace

Result<FileTail> read_file_tail(const std::filesystem::path& path, uint64_t max_bytes,
                                const data::SecretValues& known) {
  // A FIFO or device in the file's place would block or never end: regular files only.
  auto opened = data::open_regular_file(path, O_RDONLY, data::Links::Follow);
  if (!opened) return fail("open log failed: " + opened.error());
  return read_tail(opened->get(), max_bytes, known);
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
  ZV_TRY(tail, read_tail(opened->get(), n, data::workspace_secrets(workspace)));
  log.content = utf8_lossy(tail.bytes);
  log.truncated = n < tail.size;
  return log;
}

}  // namespace zv::runtime
