#pragma once
// A folder of one operation's own in the system's temporary folder, readable by its owner only,
// removed with all it holds when the operation is done with it. It is a writer's folder
// (data/writer_folder.hpp): those a killed run left behind are told apart and removed by the
// next one, also once another process got the pid.

#include <filesystem>
#include <string>

#include "core/result.hpp"
#include "data/writer_folder.hpp"

namespace zv::bridge {

class PrivateTempDir {
 public:
  // A new folder (mode 0700), after removing those of `prefix` whose process is gone.
  static Result<PrivateTempDir> create(const std::string& prefix);

  const std::filesystem::path& path() const { return path_; }

  PrivateTempDir(PrivateTempDir&&) noexcept = default;
  PrivateTempDir& operator=(PrivateTempDir&&) = delete;

 private:
  PrivateTempDir(data::WriterFolder folder, std::filesystem::path path)
      : folder_(std::move(folder)), path_(std::move(path)) {}
  data::WriterFolder folder_;  // removed with all it holds when done with
  std::filesystem::path path_;
};

}  // namespace zv::bridge
