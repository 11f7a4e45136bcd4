#pragma once
// Content read piece by piece with its secrets masked on the way (see secret_stream.hpp): what
// is copied out is never held whole, and no secret passes unmasked.

#include <string>
#include <utility>

#include "data/file_pieces.hpp"
#include "data/masking/secret_stream.hpp"

namespace zv::data {

class MaskedPieces final : public Pieces {
 public:
  // `start`: the masker's state where the content begins (a log's tail); `known`: the secrets
  // masked by value.
  explicit MaskedPieces(Pieces& source, MaskState start = {}, SecretValues known = {})
      : source_(source), masker_(std::move(start), kMaxPendingLineBytes, std::move(known)) {}

  // The masked text of as many source pieces as complete a line (or fill the masker's limit);
  // empty only at the source's end. A read error of the source is passed on.
  Result<std::string_view> next() override;

 private:
  Pieces& source_;
  SecretStreamMasker masker_;
  std::string masked_;
  bool ended_ = false;
};

}  // namespace zv::data
