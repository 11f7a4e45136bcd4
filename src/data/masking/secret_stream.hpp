#pragma once
// Output that arrives piece by piece (a child's pipe, a file read in pieces), masked as
// redact_secrets masks the whole text: a line is masked once it is whole, and lines whose
// masking what follows may still change (a name whose value has not come yet) wait for it, so a
// secret cut between two pieces, or standing on the line after its name, is masked all the same.
// A private key block's lines are masked up to its end marker, however the block was cut.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "data/masking/secret_masking.hpp"

namespace zv::data {

// An unended line longer than this is not held back whole: it is masked and passed on up to a
// cut that no secret lies across (see find_clean_cut). Lines that wait for a value are held up to
// this much too.
inline constexpr size_t kMaxPendingLineBytes = 64 * 1024;
// What a cut of an unended text keeps on either side of it, at least: a secret that starts this
// close to the end of what is held is seen whole with what follows.
inline constexpr size_t kCutMarginBytes = 4 * 1024;

// The masker's state where a text is cut.
struct MaskState {
  bool in_private_key = false;  // inside a private key block
  // Inside a secret that no cut near it could avoid splitting: where it ends is beyond reach, so
  // the rest of its line is hidden.
  bool in_cut_secret = false;
  // After a name whose value had not come where the text was cut: the next line that holds more
  // than blanks is hidden.
  bool awaiting_value = false;
  // At a line's start inside a value that goes on over lines (or after a name waiting for its
  // value): the text that reopens it there (see Settled::reopen). With `awaiting_value`: what
  // the value is awaited after (the held text before the cut, or a text that reopens it).
  std::string reopen;
};

// A place to cut a text that goes on past its end, what the masker makes of the text before it,
// and the masker's state at the cut.
struct CleanCut {
  size_t at = 0;
  std::string masked_before;
  MaskState state;
};

// The first of `candidates` (positions in `text` with kCutMarginBytes on either side) where the
// text may be cut without splitting a secret: the text before and the text after, masked one
// after the other, read as the whole text masked at once, and nothing after the cut can still
// change the masking before it; nor may a known value that the text's end cuts go on across
// it (the place where such a value starts is tried last). `in_private_key` is the state at the
// text's start. None when every candidate splits one.
std::optional<CleanCut> find_clean_cut(std::string_view text, bool in_private_key,
                                       std::initializer_list<size_t> candidates,
                                       const SecretValues& known = {});

// Where no clean cut is near the end of `text`: at its end (before a private key marker that the
// end cuts), with what follows hidden: the rest of its line; or, where a name still waits for
// its value, what follows is masked as its value (reopened), else the next line that holds more
// than blanks is hidden.
CleanCut cut_hiding_what_follows(std::string_view text, bool in_private_key,
                                 const SecretValues& known = {});

class SecretStreamMasker {
 public:
  // `start`: the state in which the stream begins (the tail of a text cut before it).
  // `max_pending_bytes`: how long an unended line grows before its start is passed on (more than
  // three margins). `known`: the secrets masked by their value (see secret_values.hpp).
  explicit SecretStreamMasker(MaskState start = {}, size_t max_pending_bytes = kMaxPendingLineBytes,
                              SecretValues known = {})
      : state_(std::move(start)), max_pending_bytes_(max_pending_bytes), known_(std::move(known)) {}

  // The masked lines that `piece` completes (each up to and including its "\n" or "\r"); the
  // rest of the piece waits for the rest of its line, and lines whose masking may still change
  // wait for what settles it.
  std::string feed(std::string_view piece);
  // The masked rest of the stream: its last line, unended. The masker is then ready for
  // another stream.
  std::string finish();

 private:
  // Masks the pending lines (`line_start`: where the last one begins) as far as what follows
  // cannot change them.
  std::string flush_lines(size_t line_start);
  // Whether held lines are masked again now.
  bool held_lines_due(size_t line_start) const;
  // The pending text of a line that the state hides (see MaskState), as it is shown.
  std::string hide_line();
  // The masked start of pending text that has grown too long; the rest waits.
  std::string flush_start();
  // `pending` masked after the text that reopens what is open where it starts, without it;
  // with `last`, as the end of the stream.
  std::string masked_after_reopen(std::string_view pending, bool& in_private_key, Settled& settled,
                                  bool last = false) const;

  std::string pending_;
  MaskState state_;
  size_t max_pending_bytes_;
  SecretValues known_;
  // The pending text's length when its masking last waited for what follows (0: it did not).
  size_t held_bytes_ = 0;
};

}  // namespace zv::data
