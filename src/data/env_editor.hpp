#pragma once
// Key-by-key edits of a workspace's `.env` that keep comments, blank lines and other keys.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace zv::data {

struct EnvEntry {
  std::string key;
  std::string value;  // nothing but white space: remove the key
};

// Refuses a key that is not a variable name and a value holding a line break (of any kind a
// reader may split on): either would let one entry write other keys into the file.
Status check_env_entries(const std::vector<EnvEntry>& entries);

// A whole `.env` written as text: control characters other than tab and the line ends (LF,
// CRLF) are refused, as in a value set through the editor.
Status check_env_text(std::string_view text);

// The edited text. Entries that neither set nor remove a key leave the text exactly as it is.
std::string edit_env_text(std::string_view text, const std::vector<EnvEntry>& entries);

// Holds the `.env`'s advisory lock across read, edit and write, so concurrent edits all land.
Status workspace_update_env(const std::string& workspace_id, const std::vector<EnvEntry>& entries);

}  // namespace zv::data
