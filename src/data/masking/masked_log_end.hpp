#pragma once
// The end of a log as the page is shown it: masked as the whole log would be, from a place before
// it where the masker's state is known (see log_tail.hpp), and only then cut to its last bytes,
// so that no cut decides whether a secret shows.

#include <cstdint>
#include <string>

#include "core/result.hpp"
#include "data/masking/secret_values.hpp"

namespace zv::data {

// How far before the part it masks a shown tail follows a log for a private key block or a name
// left open there: a log the page polls is not read whole each time.
inline constexpr uint64_t kShownLogFollowBytes = 1024 * 1024;

struct MaskedLogEnd {
  std::string bytes;  // at most the asked bytes of the masked text's end, cut anywhere
  uint64_t size = 0;  // the file's size when it was read; what is written after is not read
};

// The masked end of the open regular file `fd`, `known` secrets masked by value too. Errors:
// "stat log failed: {}" and "read log failed: {}" with the system's text.
Result<MaskedLogEnd> read_masked_log_end(int fd, uint64_t max_bytes,
                                         const SecretValues& known = {});

}  // namespace zv::data
