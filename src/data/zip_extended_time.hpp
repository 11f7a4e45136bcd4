#pragma once
// The extended timestamp (extra field 0x5455) of a finished ZIP archive.

#include <cstdint>
#include <vector>

#include "core/result.hpp"

namespace zv::data {

// Sets the modification time of every extended timestamp in the local headers at
// `local_headers` (file offsets) and in the central directory of the archive open as `fd`.
// Fields without a modification time are left alone; the error is the system's text.
Status set_extended_mtime(int fd, const std::vector<uint64_t>& local_headers, uint32_t mtime);

}  // namespace zv::data
