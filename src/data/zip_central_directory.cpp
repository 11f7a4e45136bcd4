#include "data/zip_central_directory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/subprocess.hpp"
#include "data/zip_end_record.hpp"

namespace zv::data {

namespace {

constexpr int64_t kEndRecordBytes = 22;
constexpr int64_t kZip64LocatorBytes = 20;
constexpr int64_t kZip64EndRecordBytes = 56;
constexpr int64_t kHeaderBytes = 46;
constexpr int64_t kLocalHeaderBytes = 30;
// How far back from its end the reader looks for the end record, as the archive library does.
constexpr int64_t kEndSearchBytes = 16 * 1024;

uint64_t le(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

Error damaged(const char* what) {
  return fail(std::string("damaged central directory (") + what + ")");
}

// Reads the archive through a window of a few hundred kilobytes, so a central directory of a
// million entries costs a few thousand reads.
class Window {
 public:
  Window(int fd, int64_t end) : fd_(fd), end_(end) {}

  // `len` bytes at `pos`, valid until the next call; none past the end or on a read error.
  const unsigned char* at(int64_t pos, int64_t len) {
    if (pos < 0 || len < 0 || pos + len > end_) return nullptr;
    if (pos < base_ || pos + len > base_ + static_cast<int64_t>(bytes_.size())) {
      int64_t want = std::min<int64_t>(std::max<int64_t>(len, kWindowBytes), end_ - pos);
      bytes_.resize(static_cast<size_t>(want));
      size_t got = 0;
      while (got < bytes_.size()) {
        ssize_t n =
            ::pread(fd_, bytes_.data() + got, bytes_.size() - got, pos + static_cast<int64_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          bytes_.clear();
          return nullptr;
        }
        got += static_cast<size_t>(n);
      }
      base_ = pos;
    }
    return bytes_.data() + (pos - base_);
  }

 private:
  static constexpr int64_t kWindowBytes = 256 * 1024;
  int fd_;
  int64_t end_;
  int64_t base_ = 0;
  std::vector<unsigned char> bytes_;
};

// Where the central directory begins, and how far the archive's recorded offsets are from their
// places in the file.
struct Directory {
  int64_t start = 0;
  int64_t shift = 0;
};

// Where the central directory begins: after the last end record in the archive's tail, by its
// size (an archive may be preceded by other data, which moves every recorded offset), or by the
// ZIP64 record's offset.
Result<Directory> central_directory_start(Window& window, int64_t end) {
  const int64_t tail = std::min(end, kEndSearchBytes);
  const unsigned char* bytes = window.at(end - tail, tail);
  if (!bytes) return fail(os_error_text(EIO));
  for (int64_t i = tail - kEndRecordBytes; i >= 0; --i) {
    const unsigned char* p = bytes + i;
    if (std::memcmp(p, "PK\x05\x06", 4) != 0) continue;
    const int64_t record = end - tail + i;
    if (i >= kZip64LocatorBytes && std::memcmp(p - kZip64LocatorBytes, "PK\x06\x07", 4) == 0) {
      const int64_t at = static_cast<int64_t>(le(p - kZip64LocatorBytes + 8, 8));
      const unsigned char* z = window.at(at, kZip64EndRecordBytes);
      if (!z || std::memcmp(z, "PK\x06\x06", 4) != 0) return damaged("ZIP64 end record");
      return Directory{static_cast<int64_t>(le(z + 48, 8)), 0};
    }
    const int64_t size = static_cast<int64_t>(le(p + 12, 4));
    if (size > record) return damaged("size");
    return Directory{record - size, record - size - static_cast<int64_t>(le(p + 16, 4))};
  }
  return damaged("no end record");
}

// The 64-bit values of a ZIP64 extended-information field in the extra fields `extra`: each of
// size, compressed size and offset is there only where its 32-bit field holds 0xFFFFFFFF, in
// that order (`compressed`, the 32-bit compressed size, says whether its value takes a place).
void read_zip64_values(const unsigned char* extra, int64_t length, CentralEntry& entry,
                       uint64_t compressed) {
  constexpr uint64_t kMarker = 0xFFFFFFFF;
  while (length >= 4) {
    const uint64_t tag = le(extra, 2);
    const int64_t size = static_cast<int64_t>(le(extra + 2, 2));
    if (size > length - 4) return;
    if (tag == 1) {
      const unsigned char* p = extra + 4;
      int64_t left = size;
      auto take = [&](uint64_t& field) {
        if (field != kMarker || left < 8) return;
        field = le(p, 8);
        p += 8;
        left -= 8;
      };
      take(entry.size);
      take(compressed);
      take(entry.local_offset);
      return;
    }
    extra += 4 + size;
    length -= 4 + size;
  }
}

// Reads `len` bytes at `pos` whole.
Status read_exactly(int fd, int64_t pos, char* out, size_t len) {
  size_t got = 0;
  while (got < len) {
    ssize_t n = ::pread(fd, out + got, len - got, pos + static_cast<int64_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error_text(errno));
    if (n == 0) return damaged("truncated");
    got += static_cast<size_t>(n);
  }
  return {};
}

// The name and extra fields of the header at `at`, whose fixed part of `fixed` bytes begins with
// `signature` and gives their lengths at `lengths_at` (name, then extra).
Result<HeaderName> header_name(int fd, uint64_t at, const char* signature, int64_t fixed,
                               int64_t lengths_at) {
  const auto pos = static_cast<int64_t>(at);
  if (pos < 0) return damaged("no header in its place");
  char header[kHeaderBytes];
  ZV_CHECK(read_exactly(fd, pos, header, static_cast<size_t>(fixed)));
  if (std::memcmp(header, signature, 4) != 0) return damaged("no header in its place");
  const auto* lengths = reinterpret_cast<const unsigned char*>(header + lengths_at);
  const auto name_len = static_cast<size_t>(le(lengths, 2));
  std::string fields(name_len + static_cast<size_t>(le(lengths + 2, 2)), '\0');
  ZV_CHECK(read_exactly(fd, pos + fixed, fields.data(), fields.size()));
  return HeaderName{fields.substr(0, name_len), fields.substr(name_len)};
}

}  // namespace

Status visit_central_entries(int fd, const std::function<bool(const CentralEntry&)>& visit) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(os_error_text(errno));
  const int64_t end = zip_reading_end(fd, st.st_size);
  Window window(fd, end);
  ZV_TRY(directory, central_directory_start(window, end));
  int64_t pos = directory.start;
  for (;;) {
    const unsigned char* sig = window.at(pos, 4);
    if (!sig) return damaged("truncated");
    if (std::memcmp(sig, "PK\x05\x06", 4) == 0 || std::memcmp(sig, "PK\x06\x06", 4) == 0) {
      return {};
    }
    if (std::memcmp(sig, "PK\x01\x02", 4) != 0) return damaged("entry header");
    const unsigned char* header = window.at(pos, kHeaderBytes);
    if (!header) return damaged("truncated");
    CentralEntry entry;
    entry.made_by = static_cast<uint16_t>(le(header + 4, 2));
    entry.crc32 = static_cast<uint32_t>(le(header + 16, 4));
    const uint64_t compressed = le(header + 20, 4);
    entry.size = le(header + 24, 4);
    entry.local_offset = le(header + 42, 4);
    const int64_t name_len = static_cast<int64_t>(le(header + 28, 2));
    const int64_t extra_len = static_cast<int64_t>(le(header + 30, 2));
    const int64_t comment_len = static_cast<int64_t>(le(header + 32, 2));
    const unsigned char* name = window.at(pos + kHeaderBytes, name_len + extra_len);
    if (!name) return damaged("truncated");
    entry.name =
        std::string_view(reinterpret_cast<const char*>(name), static_cast<size_t>(name_len));
    entry.extra = std::string_view(reinterpret_cast<const char*>(name + name_len),
                                   static_cast<size_t>(extra_len));
    entry.record_at = static_cast<uint64_t>(pos);
    read_zip64_values(name + name_len, extra_len, entry, compressed);
    entry.local_offset += static_cast<uint64_t>(directory.shift);
    if (!visit(entry)) return {};
    pos += kHeaderBytes + name_len + extra_len + comment_len;
  }
}

Result<HeaderName> central_entry_name(int fd, uint64_t record_at) {
  return header_name(fd, record_at, "PK\x01\x02", kHeaderBytes, 28);
}

Result<HeaderName> local_entry_name(int fd, uint64_t offset) {
  return header_name(fd, offset, "PK\x03\x04", kLocalHeaderBytes, 26);
}

}  // namespace zv::data
