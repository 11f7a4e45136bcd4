#pragma once
// A workspace's `.env` read as its service reads it: the dotenv reader of the service's Python
// package, with its rules for `export`, quotes (over several lines, backslash escapes inside
// them), comments (after blanks, outside quotes) and `${NAME}` / `${NAME:-default}` in a value
// (an earlier key of the file, else the environment the service inherits from the program).
// The masker hides what the service holds, so it reads the file this way, not as the `.env`
// editor writes it (see env_editor.hpp, which edits lines and keeps the rest as it is).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::data {

struct DotenvEntry {
  std::string key;
  std::optional<std::string> value;  // none: a key without "="
};

// The file's entries in order; a line the reader cannot read is passed over, as it passes it.
std::vector<DotenvEntry> read_dotenv(std::string_view text);

}  // namespace zv::data
