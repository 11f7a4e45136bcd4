#include "shell/path_block.hpp"

#include <algorithm>
#include <vector>

#include "core/utf8.hpp"
#include "shell/shell_quoting.hpp"

namespace zv::shell {
namespace {

constexpr std::string_view kPathLineStart = "export PATH=";
// The longest line of any root's block that is read whole: a wrapper folder's path, quoted.
constexpr size_t kLongestAnyLine = 3 * 4096 + 64;

// A line of a text: its bytes from `begin` to `end` (its line break, "\n" or "\r\n", left out),
// and where the next line begins.
struct Line {
  size_t begin = 0;
  size_t end = 0;
  size_t next = 0;
};

std::vector<Line> lines_of(std::string_view text) {
  std::vector<Line> lines;
  for (size_t begin = 0; begin < text.size();) {
    size_t nl = text.find('\n', begin);
    Line line{begin, nl == std::string_view::npos ? text.size() : nl, 0};
    line.next = nl == std::string_view::npos ? text.size() : nl + 1;
    if (nl != std::string_view::npos && line.end > begin && text[line.end - 1] == '\r') --line.end;
    lines.push_back(line);
    begin = line.next;
  }
  return lines;
}

// The data root named in a block's start marker line, its bytes as they are: a shell reads any.
std::string root_of(const std::filesystem::path& bin_dir) {
  return bin_dir.parent_path().string();
}

std::string start_line(const std::string& quoted_root) {
  return std::string(kStartMarker) + " " + quoted_root;
}

std::string path_line(const std::string& quoted_value) {
  return std::string(kPathLineStart) + quoted_value + "\"$PATH\"";
}

// A value we write can never form a line of its own (see shell_value), so no value can forge a
// marker line; a marker line of the user's own, alone or with other lines, is no block.
bool is_owned_block(const BlockOwner& owner, std::string_view start, std::string_view path,
                    std::string_view end) {
  return path.starts_with(kPathLineStart) && end == kEndMarker && owner.owns(start, path);
}

}  // namespace

BlockOwner::BlockOwner(const std::filesystem::path& bin_dir,
                       const std::vector<std::filesystem::path>& earlier_bin_dirs) {
  std::vector<std::filesystem::path> dirs = {bin_dir};
  dirs.insert(dirs.end(), earlier_bin_dirs.begin(), earlier_bin_dirs.end());
  for (const auto& dir : dirs) {
    // Earlier versions wrote a path that is not UTF-8 as text, its odd bytes replaced.
    for (const std::string& bin : {dir.string(), path_text(dir)}) {
      const std::string root = std::filesystem::path(bin).parent_path().string();
      starts_.push_back(start_line(shell_quote(root)));
      earlier_path_lines_.push_back(path_line(shell_quote(bin + ":")));
      earlier_path_lines_.push_back(std::string(kPathLineStart) + "\"" + bin + ":$PATH\"");
    }
  }
}

BlockOwner BlockOwner::any() {
  BlockOwner owner;
  owner.any_ = true;
  return owner;
}

bool BlockOwner::owns(std::string_view start, std::string_view path) const {
  if (any_) return start.starts_with(kStartMarker);
  auto holds = [](const std::vector<std::string>& lines, std::string_view line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  return holds(starts_, start) || (start == kStartMarker && holds(earlier_path_lines_, path));
}

size_t BlockOwner::longest_line() const {
  if (any_) return kLongestAnyLine;
  size_t longest = std::max(kEndMarker.size(), kPathLineStart.size());
  for (const auto* lines : {&starts_, &earlier_path_lines_}) {
    for (const auto& line : *lines) longest = std::max(longest, line.size());
  }
  return longest;
}

std::optional<std::filesystem::path> block_bin_dir(std::string_view start,
                                                   std::string_view path_line) {
  if (!path_line.starts_with(kPathLineStart)) return std::nullopt;
  const std::string_view value = path_line.substr(kPathLineStart.size());
  // An earlier version's: the folder in double quotes, as it was, and the start marker alone.
  constexpr std::string_view kEarlierEnd = ":$PATH\"";
  if (value.starts_with('"') && value.ends_with(kEarlierEnd) && start == kStartMarker) {
    const std::string_view bin = value.substr(1, value.size() - 1 - kEarlierEnd.size());
    if (bin.empty() || bin.find('"') != std::string_view::npos) return std::nullopt;
    return std::filesystem::path(bin);
  }
  constexpr std::string_view kEnd = "\"$PATH\"";
  if (!value.starts_with('\'') || !value.ends_with(kEnd)) return std::nullopt;
  const std::string_view quoted = value.substr(0, value.size() - kEnd.size());
  auto unquoted = shell_unquote_prefix(quoted);
  if (!unquoted || unquoted->length != quoted.size()) return std::nullopt;
  std::string text = std::move(unquoted->text);
  // Only what the program wrote: quoted back, it is the line it was read from.
  if (!text.ends_with(':') || shell_quote(text) != quoted) return std::nullopt;
  text.pop_back();
  const std::filesystem::path bin(text);
  if (start != kStartMarker && start != start_line(shell_quote(root_of(bin)))) return std::nullopt;
  return bin;
}

Result<std::string> path_block(const std::filesystem::path& bin_dir) {
  ZV_TRY(root, shell_value(root_of(bin_dir)));
  ZV_TRY(quoted, shell_value(bin_dir.string() + ":"));
  return start_line(root) + "\n" + path_line(quoted) + "\n" + std::string(kEndMarker) + "\n";
}

std::string without_path_blocks(std::string_view text, const BlockOwner& owner,
                                std::optional<size_t> added_break) {
  const auto lines = lines_of(text);
  auto content = [&](size_t at) {
    return text.substr(lines[at].begin, lines[at].end - lines[at].begin);
  };
  std::string out;
  size_t copied = 0;
  for (size_t i = 0; i < lines.size();) {
    if (i + 2 >= lines.size() ||
        !is_owned_block(owner, content(i), content(i + 1), content(i + 2))) {
      ++i;
      continue;
    }
    size_t cut_begin = lines[i].begin;
    const size_t cut_end = lines[i + 2].next;
    if (added_break && *added_break + 1 == cut_begin && cut_begin > copied &&
        cut_end == text.size() && text[*added_break] == '\n') {
      --cut_begin;
    }
    out.append(text.substr(copied, cut_begin - copied));
    copied = cut_end;
    i += 3;
  }
  out.append(text.substr(copied));
  return out;
}

WithBlock with_path_block(std::string text, std::string_view block) {
  WithBlock with;
  if (!text.empty() && text.back() != '\n') {
    with.added_break = text.size();
    text += '\n';
  }
  text += block;
  with.text = std::move(text);
  return with;
}

BlockFinder::BlockFinder(BlockOwner owner)
    : owner_(std::move(owner)), keep_(owner_.longest_line() + 1) {}

void BlockFinder::add(std::string_view piece) {
  for (size_t begin = 0; begin < piece.size();) {
    const size_t nl = piece.find('\n', begin);
    const size_t end = nl == std::string_view::npos ? piece.size() : nl;
    if (line_.size() < keep_)
      line_.append(piece.substr(begin, std::min(end - begin, keep_ - line_.size())));
    line_size_ += end - begin;
    if (nl == std::string_view::npos) break;
    end_line(true);
    begin = nl + 1;
  }
}

bool BlockFinder::found() {
  if (line_size_ > 0) end_line(false);
  return found_;
}

void BlockFinder::end_line(bool broken) {
  // A line longer than a block's lines keeps only its first bytes, which match none of them.
  if (broken && line_size_ <= keep_ && line_.ends_with('\r')) line_.pop_back();
  last_.push_back(std::move(line_));
  if (last_.size() > 3) last_.erase(last_.begin());
  line_.clear();
  line_size_ = 0;
  if (last_.size() == 3 && is_owned_block(owner_, last_[0], last_[1], last_[2])) {
    found_ = true;
    if (auto bin = block_bin_dir(last_[0], last_[1])) bin_dirs_.push_back(std::move(*bin));
  }
}

}  // namespace zv::shell
