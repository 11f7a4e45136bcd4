/*
 * Finds where a ZIP archive's end record lies when a comment runs to the end of the file: it reads
 * at most the last 22 + 65,535 bytes and scans them backwards for a record whose comment length
 * fits exactly.
 */
#include "data/zip_end_record.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace zv::data {

namespace {

constexpr int64_t kEndRecordBytes = 22;
constexpr int64_t kMaxCommentBytes = 65535;

}  // namespace

int64_t zip_reading_end(int fd, int64_t size) {
  const int64_t tail = std::min(size, kEndRecordBytes + kMaxCommentBytes);
  // A file under 22 bytes holds no record, and every failed or ended read answers `size`
  // unchanged.
  if (tail < kEndRecordBytes) return size;
  std::vector<unsigned char> bytes(static_cast<size_t>(tail));
  const int64_t start = size - tail;
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n =
        ::pread(fd, bytes.data() + got, bytes.size() - got, start + static_cast<int64_t>(got));
    if (n <= 0) return size;
    got += static_cast<size_t>(n);
  }
  // The last record whose comment length names exactly the bytes after it.
  for (int64_t i = tail - kEndRecordBytes; i >= 0; --i) {
    const unsigned char* p = bytes.data() + i;
    if (std::memcmp(p, "PK\x05\x06", 4) != 0) continue;
    int64_t comment = p[20] | (p[21] << 8);
    // Example: in a 222-byte tail, a signature at i = 100 with comment length 100 matches, since
    // 100 + 22 + 100 = 222.
    if (i + kEndRecordBytes + comment == tail) return start + i + kEndRecordBytes;
  }
  return size;
}

}  // namespace zv::data
