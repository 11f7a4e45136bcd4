#include "platform/asset_answer.hpp"

#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/regular_file.hpp"

namespace zv::platform {
namespace {

// A closed range is read into memory; longer ones are cut to this many bytes (the Content-Range
// says so and the media element asks for the rest).
constexpr uint64_t kMaxClosedRange = 16ull << 20;

// Reads up to `size` bytes at `offset`; fewer only at the end of the file or on an error.
size_t read_at(int fd, char* into, size_t size, uint64_t offset) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(fd, into + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

}  // namespace

AssetAnswer answer_for(const std::string& url_path, const std::string& range_header,
                       const std::vector<std::string>& scope) {
  AssetAnswer answer;
  auto path = asset_file_path(url_path, scope);
  if (!path) {
    answer.error = path.error();
    return answer;
  }
  auto file = open_regular_file(*path, O_RDONLY, Links::Follow);
  struct stat st {};
  if (!file || ::fstat(file->get(), &st) != 0) {
    answer.error = "asset not found: " + path->string();
    return answer;
  }
  const int fd = file->get();
  answer.total = static_cast<uint64_t>(st.st_size);
  std::string head(64, '\0');
  head.resize(read_at(fd, head.data(), head.size(), 0));
  answer.content_type = asset_media_type(*path, head);
  auto range = parse_byte_range(range_header, answer.total);
  if (!range) {
    answer.status = 416;
    return answer;
  }
  answer.range = *range;
  uint64_t first = answer.range ? answer.range->first : 0;
  uint64_t last = answer.range ? answer.range->last : (answer.total ? answer.total - 1 : 0);
  if (!answer.range || last + 1 == answer.total) {
    if (::lseek(fd, static_cast<off_t>(first), SEEK_SET) < 0) {
      answer.error = "asset cannot be read: " + path->string();
      return answer;
    }
    answer.stream = g_unix_input_stream_new(file->release(), TRUE);
    answer.length = answer.total - first;
    if (answer.range) answer.status = 206;
    return answer;
  }
  // A closed range ends before the file does: read it, so the answer stops where it should.
  last = std::min(last, first + kMaxClosedRange - 1);
  gsize size = static_cast<gsize>(last - first + 1);
  gchar* bytes = static_cast<gchar*>(g_malloc(size));
  size_t read = read_at(fd, bytes, size, first);
  answer.range->last = first + read - (read ? 1 : 0);
  answer.stream = g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(read), g_free);
  answer.length = read;
  answer.status = 206;
  return answer;
}

}  // namespace zv::platform
