#pragma once
// What a workspace stores that its service may print: the values of its `.env` under secret
// names, and the credentials of its provider and channel configuration (`data/llm_endpoints.json`,
// the channel registry `data/sessions/channel_registry.json`): every string under a secret's
// name at any depth, and in any other value what the masker hides by its shape (a URL's
// password, a webhook's token path). Every text the program shows or shares from the workspace
// masks these by value (see secret_values.hpp), wherever they stand and under whatever name.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/masking/secret_values.hpp"

namespace zv::data {

// The workspace folder `dir` (as checked_workspace_dir answers it); files that are missing or
// cannot be read add nothing.
SecretValues workspace_secrets(const std::filesystem::path& dir);
// The values themselves, for a masker that adds others to them.
std::vector<std::string> workspace_secret_values(const std::filesystem::path& dir);

// Those of every workspace of the data root in use, for a text that does not say which one it
// comes from (a log export).
SecretValues all_workspace_secrets();

// The secret values a `.env` text and a configuration file's JSON text hold.
std::vector<std::string> env_secret_values(std::string_view text);
std::vector<std::string> config_secret_values(std::string_view json_text);

// The parts of `text` that masking it gave as "***" in `masked` (its masked form).
std::vector<std::string> hidden_parts(std::string_view text, std::string_view masked);

}  // namespace zv::data
