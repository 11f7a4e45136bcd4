#include "data/log_tail.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "core/subprocess.hpp"
#include "data/private_key_masking.hpp"
#include "data/secret_masking.hpp"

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

Result<LogTail> find_log_tail(int fd, uint64_t size, size_t reach, uint64_t tail_bytes,
                              uint64_t followed) {
  if (size <= tail_bytes) return LogTail{};
  const uint64_t cut = size - tail_bytes;

  // The private key state up to the reach before the cut, and whether a name there waits for
  // its value. `text` starts at `offset` and holds what is not followed yet: a marker that the
  // end of a piece cuts waits for the next one.
  bool inside = false;
  bool waits = false;
  std::string text;
  const uint64_t window_start = cut > reach ? cut - reach : 0;
  uint64_t offset = window_start > followed ? window_start - followed : 0;
  while (offset + text.size() < window_start) {
    const uint64_t read_from = offset + text.size();
    const size_t n =
        static_cast<size_t>(std::min<uint64_t>(kFollowPieceBytes, window_start - read_from));
    ZV_CHECK(append_at(fd, read_from, n, text));
    if (offset + text.size() == read_from) break;  // the file shrank meanwhile
    const size_t followed = follow_private_keys(text, inside, true);
    waits = waits_for_value(std::string_view(text).substr(0, followed), waits);
    offset += followed;
    text.erase(0, followed);
  }

  // The window around the cut, from where the state is known.
  ZV_CHECK(append_at(fd, offset + text.size(),
                     static_cast<size_t>(cut + reach - offset - text.size()), text));
  const size_t at_cut = static_cast<size_t>(cut - offset);
  if (size_t newline = text.find('\n', at_cut); newline != std::string::npos) {
    // No marker reaches across a line break, but a value may stand on a line after its name, or
    // go on over the lines after it: what the window's whole lines leave open is reopened.
    const std::string_view before = std::string_view(text).substr(0, newline + 1);
    bool in_private_key = inside;
    Settled settled;
    redact_secrets(before, in_private_key, settled);
    MaskState state{.in_private_key = in_private_key};
    if (settled.text < before.size() && !settled.reopen.empty()) {
      state.reopen = std::move(settled.reopen);
    } else {
      state.awaiting_value = waits_for_value(before, waits);
    }
    return LogTail{offset + newline + 1, std::move(state)};
  }
  // One line longer than the reach runs across the cut.
  std::optional<CleanCut> start = find_clean_cut(
      text, inside, {at_cut, at_cut + kCutMarginBytes, at_cut + 2 * kCutMarginBytes});
  // Every place near the cut splits a secret: the tail starts hidden (from a private key marker
  // across the cut, which is followed).
  if (!start) start = cut_hiding_what_follows(std::string_view(text).substr(0, at_cut), inside);
  // A name before the window may still wait for its value.
  if (waits_for_value(std::string_view(text).substr(0, start->at), waits)) {
    start->state.awaiting_value = true;
  }
  return LogTail{offset + start->at, start->state};
}

}  // namespace zv::data
