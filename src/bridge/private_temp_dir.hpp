#pragma once
// A folder of one operation's own in the system's temporary folder, readable by its owner only,
// removed with all it holds when the operation is done with it. Its name carries the process's
// pid and start ("<prefix><pid>-<start ticks>-XXXXXX") and it is locked while in use, so that the
// folders a killed run left behind are told apart and removed by the next one, also once another
// process got the pid.

#include <filesystem>
#include <string>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace zv::bridge {

class PrivateTempDir {
 public:
  // A new folder (mode 0700), after removing those of `prefix` whose process is gone.
  static Result<PrivateTempDir> create(const std::string& prefix);

  const std::filesystem::path& path() const { return path_; }

  PrivateTempDir(PrivateTempDir&&) noexcept = default;
  PrivateTempDir& operator=(PrivateTempDir&&) = delete;
  ~PrivateTempDir();

 private:
  PrivateTempDir(UniqueFd parent, UniqueFd self, std::filesystem::path path)
      : parent_(std::move(parent)), self_(std::move(self)), path_(std::move(path)) {}
  UniqueFd parent_;  // the temporary folder, held open: removal happens below it
  UniqueFd self_;    // the folder itself, locked while in use
  std::filesystem::path path_;
};

}  // namespace zv::bridge
