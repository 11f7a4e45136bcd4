#pragma once
// A download being written: a temporary file of the common scheme (data/temp_file.hpp) in the
// download folder that takes the user's name only once it is complete, and never in place of
// anything there. What killed downloads left in the folder is removed when the next one starts.

#include <filesystem>
#include <string_view>

#include "core/result.hpp"
#include "data/destination.hpp"
#include "data/temp_file.hpp"

namespace zv::bridge {

class PartialDownload {
 public:
  // In the download folder `dest` opened.
  static Result<PartialDownload> create(const data::Destination& dest);

  Status write(std::string_view bytes);
  // Gives the finished file the name `target` (in the download folder): false, with nothing
  // changed, when that name is taken (by anything, a link included).
  Result<bool> publish(const std::filesystem::path& target);

 private:
  explicit PartialDownload(data::TempFile file) : file_(std::move(file)) {}
  data::TempFile file_;  // removed unless published
};

}  // namespace zv::bridge
