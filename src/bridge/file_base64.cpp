/*
 * Turns a local file into a data URL: read_file_base64 first checks that the path has no NUL byte
 * and can be stat'ed, builds the "data:{mime};base64," prefix from mime_type_for, and hands it to
 * encode_regular_file. The encoder opens the path as a regular file (links followed), refuses it
 * by its size before reading, and appends base64 in buffered pieces to the answer. Its errors come
 * back prefixed with the path.
 */
#include "bridge/file_base64.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>

#include "bridge/file_name.hpp"
#include "core/base64.hpp"
#include "core/size_text.hpp"
#include "core/subprocess.hpp"
#include "data/file_io.hpp"

namespace zv::bridge {

namespace {

Error too_large() {
  return fail("file too large (more than " + size_text(kBase64FileCap) + ")");
}

// "data:{mime};base64," and the file's content encoded as it is read, so the only full-size
// buffer is the answer itself, and that is bounded.
Result<std::string> encode_regular_file(const std::string& path, const std::string& prefix) {
  ZV_TRY(fd, data::open_regular_file(path, O_RDONLY, data::Links::Follow));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(os_error_text(errno));
  // Refused before anything is read; a file that grows while it is read is stopped at the cap.
  if (static_cast<uint64_t>(st.st_size) > kBase64FileCap) return too_large();
  uint64_t read_total = 0;
  std::string out = prefix;
  // Every 3 bytes become 4 characters, rounded up: a 10-byte file reserves (10 + 2) / 3 * 4 = 16
  // characters after the prefix.
  out.reserve(prefix.size() + (static_cast<size_t>(st.st_size) + 2) / 3 * 4);
  char buffer[3 << 15];  // a multiple of 3: pieces encode as the whole would
  size_t filled = 0;
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer + filled, sizeof buffer - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error_text(errno));
    read_total += static_cast<uint64_t>(n);
    // The cap is checked against the bytes actually read, so a file that grew after fstat still
    // stops here.
    if (read_total > kBase64FileCap) return too_large();
    filled += static_cast<size_t>(n);
    // The buffer is encoded only when full or at end of file, so every piece but the last is a
    // multiple of 3 and no padding lands mid-stream. A 100000-byte file is encoded as 98304 bytes,
    // then 1696 at end of file.
    if (n == 0 || filled == sizeof buffer) {
      base64_append(out, std::string_view(buffer, filled));
      filled = 0;
    }
    if (n == 0) return out;
  }
}

}  // namespace

std::string mime_type_for(const std::string& path) {
  static const std::map<std::string, std::string> kTypes = {
      {"png", "image/png"},     {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},     {"webp", "image/webp"},     {"bmp", "image/bmp"},
      {"svg", "image/svg+xml"}, {"pdf", "application/pdf"}, {"txt", "text/plain"},
      {"md", "text/plain"},     {"csv", "text/csv"},        {"json", "application/json"},
  };
  auto name = last_component(path);
  auto ext = name ? split_name(*name).extension : std::nullopt;
  // Names without a dot, with only a leading dot (".env") or with no last component all get the
  // generic type.
  if (!ext) return "application/octet-stream";
  // Lowered so "PHOTO.PNG" finds "png" in the table.
  std::transform(ext->begin(), ext->end(), ext->begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto it = kTypes.find(*ext);
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

Result<std::string> read_file_base64(const std::string& path) {
  struct stat st {};
  // A NUL byte would cut the C string short, so such a path is reported as not found, like one
  // stat cannot reach.
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) {
    return fail("File not found: " + path);
  }
  auto encoded = encode_regular_file(path, "data:" + mime_type_for(path) + ";base64,");
  if (!encoded) return fail("Failed to read " + path + ": " + encoded.error());
  return encoded;
}

}  // namespace zv::bridge
