#pragma once
// Of a log only its last part goes into a bundle: a log may have grown to gigabytes, and a
// diagnosis needs what happened last. The part is masked as the whole log would be: a private
// key block begun before it is masked to its end, a value whose name stands before it is hidden,
// and no secret is split where it starts.

#include <cstdint>

#include "core/result.hpp"
#include "data/masking/secret_stream.hpp"

namespace zv::data {

// At most this much of a log's end is taken.
inline constexpr uint64_t kLogTailBytes = 8 * 1024 * 1024;

struct LogTail {
  uint64_t start = 0;  // file offset
  MaskState state;     // the masker's state there
};

// The tail of the first `size` bytes of the open file `fd`: at most `tail_bytes` before their
// end, at the start of a line when one begins within `reach` after the cut, else at a place no
// secret within `reach` of the cut lies across, else inside that secret, whose line is then
// hidden (`reach`: three margins at least). The text before it, as far as `followed` bytes before
// the `reach` before the cut, is read, not kept, for what it leaves open: the private key blocks,
// and (over its last 8 MiB, masked as it is read) a value that goes on over the lines into the
// tail or a name whose value comes in it. `known`: the secrets masked by value, which a cut never
// splits either. The error is the system's text.
Result<LogTail> find_log_tail(int fd, uint64_t size, size_t reach = kMaxPendingLineBytes,
                              uint64_t tail_bytes = kLogTailBytes, uint64_t followed = UINT64_MAX,
                              const SecretValues& known = {});

}  // namespace zv::data
