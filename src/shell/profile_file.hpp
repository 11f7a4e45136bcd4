#pragma once
// A shell profile is the user's file, and often a link into a dotfiles folder: it is read, and
// written whole through a temporary file and a rename, at the file its links lead to, so a link
// stays a link and a write cut short leaves the profile as it was.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace zv::shell {

class ProfileFile {
 public:
  // The profile's text; none when nothing is there (a link to a missing file included). An
  // error carries the system's reason.
  static Result<ProfileFile> read(const std::filesystem::path& profile);

  const std::optional<std::string>& text() const { return text_; }

  // Replaces the profile's text, keeping its mode (a new one gets 0666 less the umask).
  Status write(std::string_view text) const;
  // Puts back the text read, or removes the file where there was none.
  Status put_back() const;

 private:
  ProfileFile(std::filesystem::path file, std::optional<std::string> text)
      : file_(std::move(file)), text_(std::move(text)) {}
  std::filesystem::path file_;  // where the links lead
  std::optional<std::string> text_;
};

}  // namespace zv::shell
