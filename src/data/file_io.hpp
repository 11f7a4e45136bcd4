#pragma once
// Whole-file reads and writes that report the system's reason for a failure
// ("No such file or directory (os error 2)"), for commands that pass it on to the user.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.hpp"

namespace zv::data {

namespace fs = std::filesystem;

Result<std::string> read_file(const fs::path& path);
// Must be valid UTF-8, else "stream did not contain valid UTF-8".
Result<std::string> read_utf8_file(const fs::path& path);

// Creates or truncates. `mode` applies (less the umask) to a new file only.
Status write_file(const fs::path& path, std::string_view content, unsigned mode = 0666);

// Writes all of `content` to an open descriptor, resuming after interruptions.
Status write_all(int fd, std::string_view content);

// Creates a file that does not exist yet: false, with nothing written, when anything is already
// at the path (a dangling link included, so no link is followed to create a file elsewhere). A
// failed write removes the partial file.
Result<bool> write_new_file(const fs::path& path, std::string_view content, unsigned mode = 0666);

// Appends with one write per record, so records of two writers never mix.
Status append_file(const fs::path& path, std::string_view content, unsigned mode = 0666);

// A file held open for appending several records.
class AppendFile {
 public:
  enum class Mode {
    Existing,  // a missing file is an error
    Create,    // made when missing
    Truncate,  // made when missing, emptied when present
  };
  static Result<AppendFile> open(const fs::path& path, Mode how, unsigned mode = 0666);
  AppendFile(AppendFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  AppendFile& operator=(AppendFile&&) = delete;
  ~AppendFile();

  Status write(std::string_view record);

 private:
  explicit AppendFile(int fd) : fd_(fd) {}
  int fd_;
};

// Creates a folder and its missing parents.
Status create_dirs(const fs::path& path);

}  // namespace zv::data
