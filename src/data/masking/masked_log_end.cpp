#include "data/masking/masked_log_end.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/subprocess.hpp"
#include "data/masking/log_tail.hpp"
#include "data/masking/secret_stream.hpp"

namespace zv::data {

namespace {

constexpr size_t kReadBytes = 64 * 1024;

// Keeps the last `max_bytes` of `out`, dropping the rest only now and then.
void keep_end(std::string& out, uint64_t max_bytes, bool now) {
  if (out.size() > max_bytes && (now || out.size() > 2 * max_bytes + kReadBytes)) {
    out.erase(0, out.size() - max_bytes);
  }
}

}  // namespace

Result<MaskedLogEnd> read_masked_log_end(int fd, uint64_t max_bytes, const SecretValues& known) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail("stat log failed: " + os_error_text(errno));
  MaskedLogEnd end{"", static_cast<uint64_t>(st.st_size)};
  if (max_bytes == 0) return end;
  // The masking starts a held line's length before what is kept, so a value whose name stands
  // just before it is masked with its name.
  auto tail = find_log_tail(fd, end.size, kMaxPendingLineBytes, max_bytes + kMaxPendingLineBytes,
                            kShownLogFollowBytes, known);
  if (!tail) return fail("read log failed: " + tail.error());
  SecretStreamMasker masker(std::move(tail->state), kMaxPendingLineBytes, known);
  std::string buf(kReadBytes, '\0');
  for (uint64_t at = tail->start; at < end.size;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kReadBytes, end.size - at));
    ssize_t r = ::pread(fd, buf.data(), want, static_cast<off_t>(at));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fail("read log failed: " + os_error_text(errno));
    if (r == 0) break;  // the file shrank meanwhile
    end.bytes += masker.feed(std::string_view(buf.data(), static_cast<size_t>(r)));
    keep_end(end.bytes, max_bytes, false);
    at += static_cast<uint64_t>(r);
  }
  end.bytes += masker.finish();
  keep_end(end.bytes, max_bytes, true);
  return end;
}

}  // namespace zv::data
