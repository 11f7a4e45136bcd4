#include "data/masking/log_tail.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "core/subprocess.hpp"
#include "data/masking/private_key_masking.hpp"
#include "data/masking/secret_masking.hpp"

namespace zv::data {

namespace {

// The text before the tail is followed in pieces of this size.
constexpr size_t kFollowPieceBytes = 1024 * 1024;
// Of that text, this much before the window is masked as it is followed, for values that go on
// into the tail (a list of keys); what lies further back only for private key blocks, which cost
// far less to follow.
constexpr uint64_t kValuesFollowedBytes = 8 * 1024 * 1024;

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

// Follows a log's text in pieces for what stays open across its lines: a private key block, and
// a value that goes on (a list, a block, a quote, a name still waiting for it), carried from piece
// to piece as the text that reopens it (see Settled::reopen).
class OpenValueFollower {
 public:
  // `mid_line`: the text begins inside a line, which is followed for private keys only.
  OpenValueFollower(bool in_private_key, bool waits, bool mid_line)
      : in_private_key_(in_private_key), waits_(waits), mid_line_(mid_line) {}

  // Follows the whole lines at the start of `text` and answers where they end; the rest waits
  // for the rest of its line, unless it grew past `longest_line`: then it is followed for private
  // keys only, and what was open is given up (a line that long is no value's).
  size_t follow(std::string_view text, size_t longest_line) {
    const size_t line_break = mid_line_ ? text.find_first_of("\r\n") : text.find_last_of("\r\n");
    if (line_break == std::string_view::npos) {
      if (text.size() <= longest_line) return 0;
      reopen_.clear();
      return follow_private_keys(text, in_private_key_, true);
    }
    const std::string_view lines = text.substr(0, line_break + 1);
    if (mid_line_) {
      mid_line_ = false;
      follow_private_keys(lines, in_private_key_, false);
      return lines.size();
    }
    const std::string reopened = reopen_ + std::string(lines);
    Settled settled;
    redact_secrets(reopened, in_private_key_, settled);
    reopen_ = settled.text < reopened.size() ? std::move(settled.reopen) : std::string();
    waits_ = reopen_.empty() && waits_for_value(lines, waits_);
    return lines.size();
  }

  bool in_private_key() const { return in_private_key_; }
  const std::string& reopen() const { return reopen_; }
  bool waits() const { return waits_; }

 private:
  bool in_private_key_;
  bool waits_;
  bool mid_line_;
  std::string reopen_;
};

}  // namespace

Result<LogTail> find_log_tail(int fd, uint64_t size, size_t reach, uint64_t tail_bytes,
                              uint64_t followed, const SecretValues& known) {
  if (size <= tail_bytes) return LogTail{};
  const uint64_t cut = size - tail_bytes;

  // Before the reach before the cut: the private key state from `followed` bytes before, and
  // the masker's whole state (what stays open across lines) over the last of them. `text` starts
  // at `offset` and holds what is not followed yet: a marker that the end of a piece cuts, or the
  // rest of a line, waits for the next piece.
  bool inside = false;
  bool waits = false;
  std::string text;
  const uint64_t window_start = cut > reach ? cut - reach : 0;
  uint64_t offset = window_start > followed ? window_start - followed : 0;
  const uint64_t values_from = std::max(
      offset, window_start > kValuesFollowedBytes ? window_start - kValuesFollowedBytes : 0);
  std::optional<OpenValueFollower> values;
  while (offset + text.size() < window_start) {
    const uint64_t read_from = offset + text.size();
    const uint64_t read_to = values || values_from <= read_from ? window_start : values_from;
    const size_t n =
        static_cast<size_t>(std::min<uint64_t>(kFollowPieceBytes, read_to - read_from));
    ZV_CHECK(append_at(fd, read_from, n, text));
    if (offset + text.size() == read_from) break;  // the file shrank meanwhile
    size_t done;
    if (!values && offset + text.size() <= values_from) {
      done = follow_private_keys(text, inside, true);
      waits = waits_for_value(std::string_view(text).substr(0, done), waits);
    } else {
      if (!values) values.emplace(inside, waits, offset > 0);
      done = values->follow(text, kFollowPieceBytes);
      inside = values->in_private_key();
    }
    offset += done;
    text.erase(0, done);
  }
  const std::string reopen = values ? values->reopen() : std::string();
  if (values) waits = values->waits();

  // The window around the cut, from where the state is known.
  ZV_CHECK(append_at(fd, offset + text.size(),
                     static_cast<size_t>(cut + reach - offset - text.size()), text));
  const size_t at_cut = static_cast<size_t>(cut - offset);
  if (size_t newline = text.find('\n', at_cut); newline != std::string::npos) {
    // No marker reaches across a line break, but a value may stand on a line after its name, or
    // go on over the lines after it: what the window's whole lines leave open is reopened.
    const std::string before = reopen + text.substr(0, newline + 1);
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
  // One line longer than the reach runs across the cut. Inside a value that goes on, it starts
  // hidden, and the value goes on after it.
  std::optional<CleanCut> start;
  if (reopen.empty()) {
    start = find_clean_cut(text, inside,
                           {at_cut, at_cut + kCutMarginBytes, at_cut + 2 * kCutMarginBytes}, known);
  }
  // Every place near the cut splits a secret: the tail starts hidden (from a private key marker
  // across the cut, which is followed).
  if (!start) {
    start = cut_hiding_what_follows(std::string_view(text).substr(0, at_cut), inside, known);
    if (!reopen.empty()) {
      start->state.in_cut_secret = true;
      start->state.awaiting_value = false;
      start->state.reopen = reopen;
    }
  }
  // A name before the window may still wait for its value.
  if (waits_for_value(std::string_view(text).substr(0, start->at), waits)) {
    start->state.awaiting_value = true;
  }
  return LogTail{offset + start->at, start->state};
}

}  // namespace zv::data
