#pragma once
// The diagnostic bundle's archive. A bundle is shared with others, so every entry's name and
// content pass the secret masker on their way in (a log may be named after a key it holds), with
// the secrets the workspace stores masked by value: this is the bundle's only way to add one,
// whatever the source, and nothing reaches the archive unmasked.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "data/file_pieces.hpp"
#include "data/masking/masking.hpp"
#include "data/temp_file.hpp"
#include "data/zip_archive.hpp"

namespace zv::data {

class BundleArchive {
 public:
  // As ZipWriter::create; `known`: the secrets masked by value in every entry.
  static Result<BundleArchive> create(TempFile file, std::string name, SecretValues known);

  // An empty entry.
  Status add_empty(std::string_view name);
  // The masked content of `pieces`, streamed; errors as ZipWriter::add_pieces.
  // `start`: the masker's state where the content begins (a log's tail).
  std::optional<ZipWriter::StreamError> add(std::string_view name, Pieces& pieces,
                                            MaskState start = {});
  // The same for a text in memory.
  std::optional<ZipWriter::StreamError> add_text(std::string_view name, std::string_view text);
  // As ZipWriter::is_file and ZipWriter::finish.
  bool is_file(dev_t dev, ino_t ino) const { return zip_.is_file(dev, ino); }
  const SecretValues& known() const { return known_; }
  Status finish() { return zip_.finish(); }

 private:
  BundleArchive(ZipWriter zip, SecretValues known)
      : zip_(std::move(zip)), known_(std::move(known)) {}

  std::string shown_name(std::string_view name) const;

  ZipWriter zip_;
  SecretValues known_;
};

}  // namespace zv::data
