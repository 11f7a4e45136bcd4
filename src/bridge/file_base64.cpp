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
#include "core/subprocess.hpp"

namespace zv::bridge {

namespace {

// Reads a whole regular file; the error is the system's text.
Result<std::string> read_regular_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(os_error_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return fail(os_error_text(e));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(os_error_text(EISDIR));
  }
  // A FIFO or device would block or never end.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("not a regular file");
  }
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      return fail(os_error_text(e));
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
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
  if (!ext) return "application/octet-stream";
  std::transform(ext->begin(), ext->end(), ext->begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto it = kTypes.find(*ext);
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

Result<std::string> read_file_base64(const std::string& path) {
  struct stat st {};
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) {
    return fail("File not found: " + path);
  }
  auto bytes = read_regular_file(path);
  if (!bytes) return fail("Failed to read " + path + ": " + bytes.error());
  return "data:" + mime_type_for(path) + ";base64," + base64_encode(*bytes);
}

}  // namespace zv::bridge
