#pragma once
// Where an export is written (an .env backup, a diagnostic bundle, a workspace backup, a log
// export, a download): a file or folder named from outside, opened once and judged by what was
// opened, then written through that folder as a temporary file renamed into place. A path's text
// is never judged and then opened again, so a "..", a link or a folder swapped in after the
// check cannot carry the export into a place the program keeps.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/regular_file.hpp"
#include "core/result.hpp"
#include "core/unique_fd.hpp"
#include "data/file_io.hpp"
#include "data/temp_file.hpp"
#include "data/walked_path.hpp"

namespace zv::data {

class Destination {
 public:
  // The file `text` from outside names (`argument` names it in refusals): walked once and
  // judged by what the walk reached (walked_output_path). `last_link` says whether a link in
  // the file's own place is followed or is itself the file.
  static Result<Destination> file(const std::string& text, std::string_view argument,
                                  Links last_link = Links::Follow);
  // The same for a folder that files are written into.
  static Result<Destination> folder(const std::string& text, std::string_view argument);
  // The file `shown` (its name `name`) in a folder of the program's that the caller opened and
  // judged itself.
  static Destination in_folder(UniqueFd folder, std::filesystem::path shown, std::string name);

  // Makes the folders that are not there yet, each in the one before it and opened without
  // following a link; the error is the system's. Nothing is written before this succeeded.
  Status make_folder();

  int folder_fd() const { return place_.folder.get(); }
  // The file's name in the folder; empty for a folder (or a file path that names a folder).
  const std::string& name() const { return place_.last; }
  // The path as it was given.
  const std::filesystem::path& shown() const { return shown_; }

  // Whether the file `name` in the folder may be replaced: nothing is there, or a regular file
  // that has no other name (a hard link to a file of the program's is that file). A link, a
  // folder or a FIFO is refused as such.
  Status check_replaceable(const std::string& name) const;
  // A new temporary file in the folder, once the leftovers of dead writers there are removed.
  Result<TempFile> temp_file(unsigned mode) const;
  // The same, for a file that is to replace `name`.
  Result<TempFile> temp_file_for(const std::string& name, unsigned mode) const;
  // Writes `content` as the file: checked, written to a temporary file and renamed into place.
  Status write(std::string_view content, unsigned mode, ExistingMode existing) const;

 private:
  Destination(WalkedPath place, std::filesystem::path shown)
      : place_(std::move(place)), shown_(std::move(shown)) {}
  static Result<Destination> open(const std::string& text, std::string_view argument, PathKind kind,
                                  Links last_link);
  Status made() const;

  WalkedPath place_;
  std::filesystem::path shown_;
};

// Where an export of one file goes: `dest_path` when the page gave one, else `default_name` in
// the user's Downloads folder, opened as Destination::file with its folder made.
Result<Destination> export_destination(const std::optional<std::string>& dest_path,
                                       const std::string& default_name);

// Runs when a destination is about to take its file; tests change the file system there.
void set_before_destination_written(std::function<void()> hook);

}  // namespace zv::data
