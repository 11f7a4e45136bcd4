#pragma once
// Output that arrives piece by piece (a child's pipe, a file read in pieces), masked line by
// line as redact_secrets masks a line: a line is masked once it is whole, so a secret cut
// between two pieces is masked all the same. A private key block's lines are masked up to its
// end marker, however the block was cut.

#include <cstddef>
#include <string>
#include <string_view>

namespace zv::data {

// An unended line longer than this is not held back further: it is masked as far as it has
// come and passed on (a secret across that cut is beyond reach).
inline constexpr size_t kMaxPendingLineBytes = 64 * 1024;

class SecretStreamMasker {
 public:
  // The masked lines that `piece` completes (each up to and including its "\n" or "\r"); the
  // rest of the piece waits for the rest of its line.
  std::string feed(std::string_view piece);
  // The masked rest of the stream: its last line, unended. The masker is then ready for
  // another stream.
  std::string finish();

 private:
  // The pending text, masked, within the stream: an open private key block stays open.
  std::string flush();

  std::string pending_;
  bool in_private_key_ = false;
};

}  // namespace zv::data
