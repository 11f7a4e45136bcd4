#pragma once
// A shell profile is the user's file, and often a link into a dotfiles folder: it is read, and
// written whole through a temporary file and a rename, at the file its links lead to, so a link
// stays a link and a write cut short leaves the profile as it was.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/unique_fd.hpp"
#include "data/temp_file.hpp"

namespace zv::shell {

// A profile's next content, made ready before anything changes: its new text on disk beside it,
// or its removal (an empty file beside it, made and dropped, shows the folder takes that
// change too). `apply` puts it in place; dropped unapplied, it leaves the profile as it was.
class ProfileChange {
 public:
  Status apply();

 private:
  friend class ProfileFile;
  ProfileChange(UniqueFd dir, std::string name, data::TempFile staged, bool remove)
      : dir_(std::move(dir)), name_(std::move(name)), staged_(std::move(staged)), remove_(remove) {}
  UniqueFd dir_;  // the folder the profile's links lead to
  std::string name_;
  data::TempFile staged_;
  bool remove_;
};

class ProfileFile {
 public:
  // The profile's text; none when nothing is there (a link to a missing file included). An
  // error carries the system's reason.
  static Result<ProfileFile> read(const std::filesystem::path& profile);

  const std::optional<std::string>& text() const { return text_; }

  // Makes ready `text` in place of the profile's, keeping its mode (a new one gets 0666 less
  // the umask); none: the file the links lead to goes.
  Result<ProfileChange> prepare(std::optional<std::string_view> text) const;
  // Puts back the text read, or removes the file where there was none.
  Status put_back() const;

 private:
  ProfileFile(std::filesystem::path file, std::optional<std::string> text)
      : file_(std::move(file)), text_(std::move(text)) {}
  std::filesystem::path file_;  // where the links lead
  std::optional<std::string> text_;
};

}  // namespace zv::shell
