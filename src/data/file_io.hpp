#pragma once
// Whole-file reads and writes that report the system's reason for a failure
// ("No such file or directory (os error 2)"), for commands that pass it on to the user.
//
// Every open goes through `open_regular_file` (core/regular_file.hpp).

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/regular_file.hpp"
#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace zv::data {

namespace fs = std::filesystem;

using zv::check_path_text;
using zv::kSmallFileCap;
using zv::Links;
using zv::open_regular_file;
using zv::read_file;
using zv::ReadRules;

// None when nothing is at the path; every other failure is an error.
Result<std::optional<std::string>> read_file_if_present(const fs::path& path,
                                                        const ReadRules& rules = {});
// Must be valid UTF-8, else "stream did not contain valid UTF-8".
Result<std::string> read_utf8_file(const fs::path& path, const ReadRules& rules = {});

enum class ExistingMode {
  Keep,     // `mode` applies to a new file only
  Replace,  // an existing file takes `mode` too (files holding secrets)
};

// Creates or truncates. `mode` applies (less the umask) to a new file; with
// ExistingMode::Replace it is set exactly on the file written, also when it existed.
Status write_file(const fs::path& path, std::string_view content, unsigned mode = 0666,
                  Links links = Links::Refuse, ExistingMode existing = ExistingMode::Keep);

// Writes all of `content` to an open descriptor, resuming after interruptions.
Status write_all(int fd, std::string_view content);

// Creates a file that does not exist yet: false, with nothing written, when anything is already
// at the path (a dangling link included, so no link is followed to create a file elsewhere). A
// failed write removes the partial file.
Result<bool> write_new_file(const fs::path& path, std::string_view content, unsigned mode = 0666);

// Appends with one write per record, so records of two writers never mix.
Status append_file(const fs::path& path, std::string_view content, unsigned mode = 0666);

// A file held open for appending several records. It is never opened through a link.
class AppendFile {
 public:
  enum class Mode {
    Existing,  // a missing file is an error
    Create,    // made when missing
    Truncate,  // made when missing, emptied when present
  };
  static Result<AppendFile> open(const fs::path& path, Mode how, unsigned mode = 0666);
  // The same for the file `name` of the open folder `dir_fd`.
  static Result<AppendFile> open_at(int dir_fd, const std::string& name, Mode how,
                                    unsigned mode = 0666);

  Status write(std::string_view record);

 private:
  explicit AppendFile(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// Creates a folder and its missing parents.
Status create_dirs(const fs::path& path);

}  // namespace zv::data
