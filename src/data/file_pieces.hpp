#pragma once
// Reading an open file in pieces, so that what is copied is never held whole.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace zv::data {

// A source of content read piece by piece.
class Pieces {
 public:
  virtual ~Pieces() = default;
  // The next piece, empty at the end; the error is the system's text.
  virtual Result<std::string_view> next() = 0;
};

class FilePieces final : public Pieces {
 public:
  // At most `limit` bytes in all: a file's size when it was opened, so that a file that grows
  // meanwhile (a log being written) adds nothing past the size its entry declares.
  FilePieces(int fd, uint64_t limit);

  Result<std::string_view> next() override;

 private:
  int fd_;
  uint64_t left_;
  std::vector<char> buffer_;
};

}  // namespace zv::data
