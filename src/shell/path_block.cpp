#include "shell/path_block.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/utf8.hpp"
#include "data/file_io.hpp"
#include "data/file_pieces.hpp"
#include "shell/shell_quoting.hpp"

namespace zv::shell {
namespace {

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

// A value we write can never form a line of its own (see shell_value), so no value can forge a
// marker line; a marker line of the user's own, alone or with other lines, is no block.
bool block_at(std::string_view text, const std::vector<Line>& lines, size_t i) {
  auto content = [&](size_t at) {
    return text.substr(lines[at].begin, lines[at].end - lines[at].begin);
  };
  return i + 2 < lines.size() && content(i) == kStartMarker &&
         content(i + 1).starts_with("export PATH=") && content(i + 2) == kEndMarker;
}

}  // namespace

Result<std::string> path_block(const std::filesystem::path& bin_dir) {
  ZV_TRY(quoted, shell_value(path_text(bin_dir) + ":"));
  return std::string(kStartMarker) + "\nexport PATH=" + quoted + "\"$PATH\"\n" +
         std::string(kEndMarker) + "\n";
}

std::string without_path_blocks(std::string_view text, std::optional<size_t> added_break) {
  const auto lines = lines_of(text);
  std::string out;
  size_t copied = 0;
  for (size_t i = 0; i < lines.size();) {
    if (!block_at(text, lines, i)) {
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

bool holds_path_block(const std::filesystem::path& profile) {
  auto fd = data::open_regular_file(profile, O_RDONLY, data::Links::Follow);
  if (!fd) return false;
  data::FilePieces pieces(fd->get(), UINT64_MAX);
  // The end of the last piece (a character or a marker cut in two), then the next piece.
  std::string text;
  size_t checked = 0;  // the part of `text` known to be valid UTF-8
  bool found = false;
  for (;;) {
    auto piece = pieces.next();
    if (!piece) return false;
    if (piece->empty()) return found && checked == text.size();
    text.append(*piece);
    const size_t complete = utf8_complete_prefix(text);
    std::string_view whole = std::string_view(text).substr(0, complete);
    if (!is_valid_utf8(whole.substr(checked))) return false;
    found = found || whole.find(kStartMarker) != std::string_view::npos;
    const size_t keep = std::min(complete, kStartMarker.size() - 1);
    text.erase(0, complete - keep);
    checked = keep;
  }
}

}  // namespace zv::shell
