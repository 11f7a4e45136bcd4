/*
 * Describes a file by size, modification time in nanoseconds and a zlib CRC-32 of its content, fed
 * piece by piece; read_written_file rebuilds that record from an open file so it can be compared
 * with what a move wrote.
 */
#include "data/root_move/written_file.hpp"

#include <zlib.h>

#include "core/subprocess.hpp"
#include "data/file_pieces.hpp"

namespace zv::data {

uint32_t checksum_piece(uint32_t crc, std::string_view piece) {
  // A piece of a file is far below what one call takes.
  return static_cast<uint32_t>(
      ::crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size())));
}

WrittenFile written_file(const struct stat& st, uint32_t crc32) {
  // Seconds and nanoseconds join into one count: 2 s and 5 ns give 2000000005.
  return WrittenFile{static_cast<uint64_t>(st.st_size),
                     int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec, crc32};
}

Result<WrittenFile> read_written_file(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail("not a regular file");
  FilePieces pieces(fd, static_cast<uint64_t>(st.st_size));
  uint32_t crc = 0;
  // Each piece extends the running checksum, so the file is never held whole; an empty piece ends
  // it.
  for (;;) {
    ZV_TRY(piece, pieces.next());
    if (piece.empty()) break;
    crc = checksum_piece(crc, piece);
  }
  return written_file(st, crc);
}

}  // namespace zv::data
