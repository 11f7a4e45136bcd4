#pragma once
// The secrets that a workspace's files hold, read from their texts (which files: see
// workspace_secrets.hpp):
// - a `.env` (read as the service reads it, see dotenv_reader.hpp): the values under secret
//   names, and under the names the workspace's other files say hold a secret;
// - a configuration file's JSON: every string under a secret's name at any depth, what stands
//   under `env` or `headers` (an MCP server's credentials, whatever their names) unless it is
//   plainly a setting, the value after an option named as a secret in an argument list; and in
//   any other value what the masker hides by its shape (a URL's password, a webhook's token
//   path). It names, too, the `.env` keys that hold a secret (`api_key_env`).

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zv::data {

// Names of `.env` keys whose values are secrets whatever their words.
using SecretNames = std::set<std::string, std::less<>>;

std::vector<std::string> env_secret_values(std::string_view text, const SecretNames& names = {});

struct ConfigSecrets {
  std::vector<std::string> values;
  SecretNames env_names;  // the `.env` keys it says hold a secret
};
ConfigSecrets config_secrets(std::string_view json_text);

// The parts of `text` that masking it gave as "***" in `masked` (its masked form).
std::vector<std::string> hidden_parts(std::string_view text, std::string_view masked);

}  // namespace zv::data
