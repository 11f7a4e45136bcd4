#pragma once
// The block of lines a data root's wrappers' folder is put on PATH with in a shell profile, and
// the byte exact edits of a profile's text that add and remove it: every byte of the user's (line
// ends, blank lines, a missing final line break, marker lines of their own) stays as it was, and
// so does every block of another data root.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace zv::shell {

inline constexpr std::string_view kStartMarker = "# >>> zelmorvin cli >>>";
inline constexpr std::string_view kEndMarker = "# <<< zelmorvin cli <<<";

// The data root whose wrappers' folder is `bin_dir`, as its blocks are told from others': its
// start marker's line names the root. A block from before the roots were named there has the
// start marker alone on its line, and is the root's when its PATH line is one an earlier
// version wrote for `bin_dir`. `earlier_bin_dirs`: where the root's registration put its block
// before the root moved; those blocks are the root's too.
class BlockOwner {
 public:
  explicit BlockOwner(const std::filesystem::path& bin_dir,
                      const std::vector<std::filesystem::path>& earlier_bin_dirs = {});

  // Every data root's blocks, as they are told from the user's lines.
  static BlockOwner any();

  // Whether the block beginning with the lines `start` and `path_line` is this root's.
  bool owns(std::string_view start, std::string_view path_line) const;
  // The longest line `owns` compares whole.
  size_t longest_line() const;

 private:
  BlockOwner() = default;

  std::vector<std::string> starts_;
  std::vector<std::string> earlier_path_lines_;
  bool any_ = false;
};

// The wrapper folder a block of the program's names, from its start marker's line and its PATH
// line as the program writes them (an earlier version's included); none for other lines.
std::optional<std::filesystem::path> block_bin_dir(std::string_view start,
                                                   std::string_view path_line);

// The three lines for `bin_dir`, its root named and its path quoted for the shell, byte for byte
// (a path that is not UTF-8 included); a path holding a control character is refused.
Result<std::string> path_block(const std::filesystem::path& bin_dir);

// `text` without `owner`'s blocks: the start marker's line, an "export PATH=" line and the end
// marker's line, together and whole; nothing else goes. `added_break`: where a registration put
// a line break before its block, the profile's own text not ending with one. That break goes
// with the block only while the block is still the last thing in the profile and begins right
// after it: a line the user added above the block keeps its own break.
std::string without_path_blocks(std::string_view text, const BlockOwner& owner,
                                std::optional<size_t> added_break);

struct WithBlock {
  std::string text;
  std::optional<size_t> added_break;  // where a line break was put before the block
};
// `text` (without a block of the root's) with `block` as its last lines.
WithBlock with_path_block(std::string text, std::string_view block);

// Whether a profile's text, given piece by piece, holds a block of `owner`'s, whatever else it
// holds (bytes that are not UTF-8 included: a shell reads them). Only the last few lines are
// held (a long line only as far as a line of a block goes), so a profile of any size is never
// held whole.
class BlockFinder {
 public:
  explicit BlockFinder(BlockOwner owner);
  void add(std::string_view piece);
  // After the last piece.
  bool found();
  // The wrapper folders the blocks found name, in their order (see block_bin_dir).
  const std::vector<std::filesystem::path>& bin_dirs() const { return bin_dirs_; }

 private:
  void end_line(bool broken);

  BlockOwner owner_;
  size_t keep_;                    // the bytes of a line that are kept
  std::string line_;               // the line so far, up to `keep_` bytes
  size_t line_size_ = 0;           // its whole size
  std::vector<std::string> last_;  // the last three lines (of a long one, its first bytes)
  bool found_ = false;
  std::vector<std::filesystem::path> bin_dirs_;
};

}  // namespace zv::shell
