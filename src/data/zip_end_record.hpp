#pragma once
// Where a ZIP archive ends for its reader.

#include <cstdint>

namespace zv::data {

// The offset just past the archive's end-of-central-directory record when the archive comment
// after it runs exactly to the end of the file (as the format allows, up to 65,535 bytes), else
// `size`. The reader looks back only a few kilobytes for that record, so a long comment would
// hide it; the comment itself is never read.
int64_t zip_reading_end(int fd, int64_t size);

}  // namespace zv::data
