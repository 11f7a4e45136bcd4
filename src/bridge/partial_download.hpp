#pragma once
// A download being written: a hidden file in the download folder that takes the user's name
// only once it is complete, and never in place of anything there.

#include <filesystem>
#include <string_view>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace zv::bridge {

class PartialDownload {
 public:
  static Result<PartialDownload> create(const std::filesystem::path& dir);

  PartialDownload(PartialDownload&& other) noexcept;
  PartialDownload& operator=(PartialDownload&&) = delete;
  ~PartialDownload();  // removes the file unless it was published

  Status write(std::string_view bytes);
  // Gives the finished file the name `target`: false, with nothing changed, when that name is
  // taken (by anything, a link included).
  Result<bool> publish(const std::filesystem::path& target);

 private:
  PartialDownload(std::filesystem::path path, UniqueFd fd)
      : path_(std::move(path)), fd_(std::move(fd)) {}
  std::filesystem::path path_;  // empty once published
  UniqueFd fd_;
};

}  // namespace zv::bridge
