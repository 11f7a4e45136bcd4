#include "data/file_pieces.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/subprocess.hpp"

namespace zv::data {

namespace {

// Below the allocator's mapping threshold: a piece buffer per file costs no system call.
constexpr size_t kPieceBytes = 64 * 1024;

}  // namespace

FilePieces::FilePieces(int fd, uint64_t limit)
    : fd_(fd), left_(limit), buffer_(static_cast<size_t>(std::min<uint64_t>(limit, kPieceBytes))) {}

Result<std::string_view> FilePieces::next() {
  while (left_ > 0) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(left_, buffer_.size()));
    ssize_t n = ::read(fd_, buffer_.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error_text(errno));
    if (n == 0) break;
    left_ -= static_cast<uint64_t>(n);
    return std::string_view(buffer_.data(), static_cast<size_t>(n));
  }
  left_ = 0;
  return std::string_view();
}

}  // namespace zv::data
