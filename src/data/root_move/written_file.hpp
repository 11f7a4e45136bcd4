#pragma once
// A file as a move wrote it, told by what its rename into place keeps: the rename gives it a new
// change time, so that cannot tell the move's copy from one changed since.

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

#include "core/result.hpp"

namespace zv::data {

struct WrittenFile {
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  uint32_t crc32 = 0;  // of its content
  bool operator==(const WrittenFile&) const = default;
};

// Adds `piece` to the checksum `crc` of the content before it (0 for none).
uint32_t checksum_piece(uint32_t crc, std::string_view piece);

// The file as `st` shows it, with the checksum of its content.
WrittenFile written_file(const struct stat& st, uint32_t crc32);

// The open regular file `fd` as it is now, its content read whole.
Result<WrittenFile> read_written_file(int fd);

}  // namespace zv::data
