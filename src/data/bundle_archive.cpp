#include "data/bundle_archive.hpp"

#include <utility>

#include "core/utf8.hpp"
#include "data/masking/masking.hpp"

namespace zv::data {

namespace {

// A text in memory, as one piece.
class TextPieces final : public Pieces {
 public:
  explicit TextPieces(std::string_view text) : text_(text) {}
  Result<std::string_view> next() override { return std::exchange(text_, {}); }

 private:
  std::string_view text_;
};

}  // namespace

Result<BundleArchive> BundleArchive::create(TempFile file, std::string name, SecretValues known) {
  ZV_TRY(zip, ZipWriter::create(std::move(file), std::move(name)));
  return BundleArchive(std::move(zip), std::move(known));
}

// A bundle is read as text: a name that is not UTF-8 has its invalid bytes replaced, then passes
// the masker.
std::string BundleArchive::shown_name(std::string_view name) const {
  return shown_text(name, known_);
}

Status BundleArchive::add_empty(std::string_view name) {
  return zip_.start_entry(shown_name(name), 0);
}

std::optional<ZipWriter::StreamError> BundleArchive::add(std::string_view name, Pieces& pieces,
                                                         MaskState start) {
  // Masking changes the length: the entry's size is known only at its end.
  MaskedPieces masked(pieces, std::move(start), known_);
  return zip_.add_pieces(shown_name(name), std::nullopt, masked);
}

std::optional<ZipWriter::StreamError> BundleArchive::add_text(std::string_view name,
                                                              std::string_view text) {
  TextPieces pieces(text);
  return add(name, pieces);
}

}  // namespace zv::data
