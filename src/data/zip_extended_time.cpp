/*
 * Rewrites the modification time of the extended-timestamp extra fields in place, first in each
 * given local header, then across the whole central directory, which it finds through the end
 * record or its ZIP64 locator and writes back in one piece. Extra fields are walked as ID, length
 * and data, and only data bytes change, so no offset or size in the archive moves.
 */
#include "data/zip_extended_time.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/subprocess.hpp"

namespace zv::data {

namespace {

constexpr uint16_t kExtendedTimestamp = 0x5455;

// Little-endian: the highest byte is read first so each shift makes room for the next lower one;
// the caller keeps `at + bytes` within `b`.
uint64_t le(const std::string& b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

void put_le32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// A single pread with no retry, so a short count is reported as the archive ending early.
Status read_at(int fd, uint64_t offset, size_t size, std::string& out) {
  out.assign(size, '\0');
  ssize_t n = ::pread(fd, out.data(), size, static_cast<off_t>(offset));
  if (n < 0) return fail(os_error_text(errno));
  if (static_cast<size_t>(n) != size) return fail("archive ends early");
  return {};
}

Status write_at(int fd, uint64_t offset, const std::string& data) {
  ssize_t n = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
  if (n < 0) return fail(os_error_text(errno));
  if (static_cast<size_t>(n) != data.size()) return fail("short write");
  return {};
}

// Rewrites the modification time in the extended timestamps among the extra fields
// `extra[from, from + size)`; flag bit 0 says that the time is present.
void patch_extra(std::string& extra, size_t from, size_t size, uint32_t mtime) {
  size_t at = from, end = from + size;
  // Stops at the first field whose declared length runs past the range, leaving the rest
  // untouched.
  while (at + 4 <= end) {
    auto id = static_cast<uint16_t>(le(extra, at, 2));
    auto len = static_cast<size_t>(le(extra, at + 2, 2));
    if (at + 4 + len > end) return;
    // The data opens with the flag byte at at + 4 and the time follows at at + 5; a length of at
    // least 5 keeps those four bytes inside the field. Example: len 5 writes at + 5 to at + 8,
    // ending at at + 9, which is at most `end`.
    if (id == kExtendedTimestamp && len >= 5 && (extra[at + 4] & 1)) put_le32(extra, at + 5, mtime);
    at += 4 + len;
  }
}

// Where the central directory lies: from the end record, or its ZIP64 form for large archives.
Status central_directory(int fd, uint64_t& offset, uint64_t& size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(os_error_text(errno));
  auto file_size = static_cast<uint64_t>(st.st_size);
  // The end record is read from exactly the last 22 bytes, so only an archive without a comment is
  // found.
  if (file_size < 22) return fail("archive ends early");
  std::string end;
  ZV_CHECK(read_at(fd, file_size - 22, 22, end));
  if (end.compare(0, 4, "PK\x05\x06") != 0) return fail("no end of central directory");
  size = le(end, 12, 4);
  offset = le(end, 16, 4);
  // 0xffffffff in either field means the real values are in the ZIP64 end record.
  if (offset != 0xffffffff && size != 0xffffffff) return {};
  std::string locator, record;
  if (file_size < 42) return fail("archive ends early");
  // The 20-byte ZIP64 locator sits just before the end record; the 8 bytes at its offset 8 give
  // where the 56-byte ZIP64 end record starts.
  ZV_CHECK(read_at(fd, file_size - 42, 20, locator));
  if (locator.compare(0, 4, "PK\x06\x07") != 0) return fail("no ZIP64 locator");
  ZV_CHECK(read_at(fd, le(locator, 8, 8), 56, record));
  if (record.compare(0, 4, "PK\x06\x06") != 0) return fail("no ZIP64 end record");
  size = le(record, 40, 8);
  offset = le(record, 48, 8);
  return {};
}

}  // namespace

Status set_extended_mtime(int fd, const std::vector<uint64_t>& local_headers, uint32_t mtime) {
  for (uint64_t offset : local_headers) {
    std::string header, extra;
    ZV_CHECK(read_at(fd, offset, 30, header));
    if (header.compare(0, 4, "PK\x03\x04") != 0) return fail("no local header");
    // The fixed header is 30 bytes; the name length at 26 and the extra length at 28 place the
    // extra fields right after the name.
    uint64_t extra_at = offset + 30 + le(header, 26, 2);
    ZV_CHECK(read_at(fd, extra_at, le(header, 28, 2), extra));
    patch_extra(extra, 0, extra.size(), mtime);
    ZV_CHECK(write_at(fd, extra_at, extra));
  }
  uint64_t offset = 0, size = 0;
  ZV_CHECK(central_directory(fd, offset, size));
  std::string directory;
  ZV_CHECK(read_at(fd, offset, size, directory));
  // Each central record has 46 fixed bytes; the walk ends at the first position lacking the
  // signature or too short for them.
  for (size_t at = 0; at + 46 <= directory.size() && directory.compare(at, 4, "PK\x01\x02") == 0;) {
    size_t name = le(directory, at + 28, 2), extra = le(directory, at + 30, 2);
    size_t comment = le(directory, at + 32, 2);
    // A record whose name and extra fields run past the directory ends the walk; earlier patches
    // are still written.
    if (at + 46 + name + extra > directory.size()) break;
    patch_extra(directory, at + 46 + name, extra, mtime);
    at += 46 + name + extra + comment;
  }
  // The whole directory is written back, even when no field held a modification time.
  return write_at(fd, offset, directory);
}

}  // namespace zv::data
