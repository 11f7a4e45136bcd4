#pragma once
// What a workspace stores that its service may print: every credential the program writes or
// the page saves for it, from every file that holds one:
// - `.env` (as the service reads it): the values under secret names, and under the names its
//   other files say hold a secret: a skill's settings of type "secret" (skills/<skill>/SKILL.md)
//   and an endpoint's `api_key_env`;
// - the provider and channel configuration (`data/llm_endpoints.json`, the channel registry
//   `data/sessions/channel_registry.json`) and each MCP server's configuration
//   (`data/mcp/servers/<name>/` and `mcps/<name>/`, each JSON file in a server's folder):
//   see config_secrets.hpp.
// Every text the program shows or shares from the workspace masks these by value (see
// secret_values.hpp), wherever they stand and under whatever name; what several workspaces share
// masks those of every workspace.

#include <filesystem>
#include <string>
#include <vector>

#include "data/masking/config_secrets.hpp"
#include "data/masking/secret_values.hpp"

namespace zv::data {

// The workspace folder `dir` (as checked_workspace_dir answers it); files that are missing or
// cannot be read add nothing.
SecretValues workspace_secrets(const std::filesystem::path& dir);
// The values themselves, for a masker that adds others to them.
std::vector<std::string> workspace_secret_values(const std::filesystem::path& dir);

// Those of every workspace of the data root in use, for a text that does not say which one it
// comes from or that several share (a log export, the application's own logs).
SecretValues all_workspace_secrets();

}  // namespace zv::data
