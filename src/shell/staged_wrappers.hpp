#pragma once
// A registration's wrappers written whole before any of them goes into place, in a folder of the
// registration's own inside the wrapper folder: a folder on PATH is searched for commands, never
// the folders in it, so no half-made command and no temporary file is ever run from a terminal,
// also where the registration is killed. A staged wrapper is readable by its owner only and made
// executable the moment before it goes into place by a rename on the same file system; what a
// killed registration left is removed by the next registration or unregistration.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "data/temp_file.hpp"
#include "data/writer_folder.hpp"
#include "shell/wrapper_files.hpp"

namespace zv::shell {

// Removes from the open wrapper folder `bin_fd` what killed registrations left there: their
// staging folders, and the temporary files earlier versions staged beside the wrappers.
void remove_registration_leftovers(int bin_fd);

// What a registration does with a name a file of the user's takes in the wrapper folder.
enum class TakenNames {
  Refused,  // the registration is refused, with nothing changed
  Kept,     // the file stays as it is and the name is passed over (a registration made again)
};

class StagedWrappers {
 public:
  // The wrapper `wrapper` staged for each name of `commands` (each once) that is free in the open
  // wrapper folder `bin_fd` of `bin_dir` or holds a wrapper of ours (for `roots`).
  static Result<StagedWrappers> stage(int bin_fd, const std::filesystem::path& bin_dir,
                                      const std::vector<std::string>& commands,
                                      const std::string& wrapper, const WrapperRoots& roots,
                                      TakenNames taken);

  // The files of the user's whose names were passed over (TakenNames::Kept), said for an
  // answer's end ("" for none).
  std::string kept_text() const;

  // Puts each in place, in order, unless what is there is no longer what was judged; the first
  // that cannot go in ends it, naming the wrapper and why.
  Status place();

  StagedWrappers(StagedWrappers&&) noexcept = default;
  StagedWrappers& operator=(StagedWrappers&&) = delete;

 private:
  struct Staged {
    std::string name;
    std::optional<struct stat> judged;  // none: nothing was there
    data::TempFile file;
  };
  StagedWrappers(int bin_fd, std::filesystem::path bin_dir)
      : bin_fd_(bin_fd), bin_dir_(std::move(bin_dir)) {}
  // The staging folder, made for the first wrapper staged.
  Status make_folder();

  int bin_fd_;
  std::filesystem::path bin_dir_;
  std::optional<data::WriterFolder> folder_;  // made for the first wrapper staged
  std::vector<Staged> staged_;
  std::vector<std::string> kept_;  // the files passed over, with why
};

// For tests: runs at each step of a registration's wrappers: "staged <name>" once a wrapper is
// written whole in the staging folder, "placing <name>" right before it is made executable and
// goes into place.
void set_wrapper_step_hook(std::function<void(const std::string& step)> hook);

}  // namespace zv::shell
