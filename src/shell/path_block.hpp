#pragma once
// The block of lines the wrappers' folder is put on PATH with in a shell profile, and the byte
// exact edits of a profile's text that add and remove it: every byte of the user's (line ends,
// blank lines, a missing final line break, marker lines of their own) stays as it was.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace zv::shell {

inline constexpr std::string_view kStartMarker = "# >>> zelmorvin cli >>>";
inline constexpr std::string_view kEndMarker = "# <<< zelmorvin cli <<<";

// The three lines for `bin_dir`, its path quoted for the shell; a path holding a control
// character is refused.
Result<std::string> path_block(const std::filesystem::path& bin_dir);

// `text` without our blocks: the start marker's line, an "export PATH=" line and the end
// marker's line, together and whole; nothing else goes. `added_break`: where a registration put
// a line break before its block, the profile's own text not ending with one. That break goes
// with the block only while the block is still the last thing in the profile and begins right
// after it: a line the user added above the block keeps its own break.
std::string without_path_blocks(std::string_view text, std::optional<size_t> added_break);

struct WithBlock {
  std::string text;
  std::optional<size_t> added_break;  // where a line break was put before the block
};
// `text` (without a block) with `block` as its last lines.
WithBlock with_path_block(std::string text, std::string_view block);

// Whether a profile is UTF-8 text that holds our start marker anywhere. It is read in pieces,
// so a profile of any size is never held whole.
bool holds_path_block(const std::filesystem::path& profile);

}  // namespace zv::shell
