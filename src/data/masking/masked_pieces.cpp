#include "data/masking/masked_pieces.hpp"

namespace zv::data {

Result<std::string_view> MaskedPieces::next() {
  masked_.clear();
  while (masked_.empty() && !ended_) {
    ZV_TRY(piece, source_.next());
    if (piece.empty()) {
      masked_ = masker_.finish();
      ended_ = true;
    } else {
      masked_ = masker_.feed(piece);
    }
  }
  return std::string_view(masked_);
}

}  // namespace zv::data
