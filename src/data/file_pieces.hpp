#pragma once
// Reading an open file in pieces, so that what is copied is never held whole.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace zv::data {

class FilePieces {
 public:
  // At most `limit` bytes in all: a file's size when it was opened, so that a file that grows
  // meanwhile (a log being written) adds nothing past the size its entry declares.
  FilePieces(int fd, uint64_t limit);

  // The next piece, empty at the end; the error is the system's text.
  Result<std::string_view> next();

 private:
  int fd_;
  uint64_t left_;
  std::vector<char> buffer_;
};

}  // namespace zv::data
