#include "data/log_tail.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "core/subprocess.hpp"
#include "data/private_key_masking.hpp"

namespace zv::data {

namespace {

// The text before the tail is followed in pieces of this size.
constexpr size_t kFollowPieceBytes = 1024 * 1024;

// Appends the bytes [offset, offset + n) of the file to `out`, fewer when the file ends sooner.
Status append_at(int fd, uint64_t offset, size_t n, std::string& out) {
  const size_t had = out.size();
  out.resize(had + n);
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, out.data() + had + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      out.resize(had);
      return fail(os_error_text(errno));
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  out.resize(had + got);
  return {};
}

}  // namespace

Result<LogTail> find_log_tail(int fd, uint64_t size, size_t reach) {
  if (size <= kLogTailBytes) return LogTail{};
  const uint64_t cut = size - kLogTailBytes;

  // The private key state up to the reach before the cut. `text` starts at `offset` and holds
  // what is not followed yet: a marker that the end of a piece cuts waits for the next one.
  bool inside = false;
  uint64_t offset = 0;
  std::string text;
  const uint64_t window_start = cut > reach ? cut - reach : 0;
  while (offset + text.size() < window_start) {
    const uint64_t read_from = offset + text.size();
    const size_t n =
        static_cast<size_t>(std::min<uint64_t>(kFollowPieceBytes, window_start - read_from));
    ZV_CHECK(append_at(fd, read_from, n, text));
    if (offset + text.size() == read_from) break;  // the file shrank meanwhile
    const size_t followed = follow_private_keys(text, inside, true);
    offset += followed;
    text.erase(0, followed);
  }

  // The window around the cut, from where the state is known.
  ZV_CHECK(append_at(fd, offset + text.size(),
                     static_cast<size_t>(cut + reach - offset - text.size()), text));
  const size_t at_cut = static_cast<size_t>(cut - offset);
  if (size_t newline = text.find('\n', at_cut); newline != std::string::npos) {
    // No marker reaches across a line break.
    follow_private_keys(std::string_view(text).substr(0, newline + 1), inside, false);
    return LogTail{offset + newline + 1, {.in_private_key = inside}};
  }
  // One line longer than the reach runs across the cut.
  if (auto clean = find_clean_cut(
          text, inside, {at_cut, at_cut + kCutMarginBytes, at_cut + 2 * kCutMarginBytes})) {
    return LogTail{offset + clean->at, {.in_private_key = clean->in_private_key}};
  }
  // Every place near the cut splits a secret: the tail starts hidden up to its first line break
  // (from a private key marker across the cut, which is followed).
  const size_t start = follow_private_keys(std::string_view(text).substr(0, at_cut), inside, true);
  return LogTail{offset + start, {.in_private_key = inside, .in_cut_secret = true}};
}

}  // namespace zv::data
