#pragma once
// A folder of one operation's own in the system's temporary folder, readable by its owner only,
// removed with all it holds when the operation is done with it.

#include <filesystem>
#include <string>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace zv::bridge {

class PrivateTempDir {
 public:
  // A new folder "<prefix>XXXXXX" (mode 0700).
  static Result<PrivateTempDir> create(const std::string& prefix);

  const std::filesystem::path& path() const { return path_; }

  PrivateTempDir(PrivateTempDir&&) noexcept = default;
  PrivateTempDir& operator=(PrivateTempDir&&) = delete;
  ~PrivateTempDir();

 private:
  PrivateTempDir(UniqueFd parent, std::filesystem::path path)
      : parent_(std::move(parent)), path_(std::move(path)) {}
  UniqueFd parent_;  // the temporary folder, held open: removal happens below it
  std::filesystem::path path_;
};

}  // namespace zv::bridge
