#include "data/masking/workspace_secrets.hpp"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "core/regular_file.hpp"
#include "data/masking/skill_secret_settings.hpp"
#include "data/open_below.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"
#include "data/workspace_folder.hpp"

namespace zv::data {

namespace {

// The workspace's configuration files that hold credentials, below its folder.
constexpr const char* kConfigFiles[] = {"data/llm_endpoints.json",
                                        "data/sessions/channel_registry.json"};
// The folders of MCP servers' configurations: one folder a server.
constexpr const char* kMcpServerFolders[] = {"data/mcp/servers", "mcps"};
// More servers, skills and files in a server's folder than anyone keeps: the rest are not read.
constexpr size_t kMostEntries = 4096;

std::optional<std::string> read_below(int dir_fd, std::string_view relative) {
  auto text = read_file_below(dir_fd, relative, kSmallFileCap);
  if (!text) return std::nullopt;
  return std::move(text).value();
}

// The names listed in a folder below `dir_fd` (none when it cannot be opened).
std::vector<std::string> names_below(int dir_fd, std::string_view relative) {
  std::vector<std::string> names;
  auto dir = open_dir_below(dir_fd, relative);
  if (!dir) return names;
  (void)for_each_name(dir->get(), [&](const char* name) {
    if (names.size() < kMostEntries) names.emplace_back(name);
  });
  return names;
}

void add_config(std::optional<std::string> text, std::vector<std::string>& values,
                SecretNames& names) {
  if (!text) return;
  ConfigSecrets found = config_secrets(*text);
  for (std::string& value : found.values) values.push_back(std::move(value));
  names.merge(found.env_names);
}

// Each file of each server's folder that holds JSON.
void add_mcp_servers(int ws_fd, std::vector<std::string>& values, SecretNames& names) {
  for (const char* folder : kMcpServerFolders) {
    for (const std::string& server : names_below(ws_fd, folder)) {
      const std::string server_dir = std::string(folder) + "/" + server;
      for (const std::string& file : names_below(ws_fd, server_dir)) {
        add_config(read_below(ws_fd, server_dir + "/" + file), values, names);
      }
    }
  }
}

// The keys of the skills' secret settings.
void add_skill_settings(int ws_fd, SecretNames& names) {
  for (const std::string& skill : names_below(ws_fd, "skills")) {
    auto file = open_file_below(ws_fd, "skills/" + skill + "/SKILL.md");
    if (!file) continue;
    std::string start(kSkillFrontMatterBytes, '\0');
    size_t got = 0;
    while (got < start.size()) {
      const ssize_t n =
          ::pread(file->get(), start.data() + got, start.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    start.resize(got);
    for (std::string& key : skill_secret_settings(start)) names.insert(std::move(key));
  }
}

void add_workspace_values(const std::filesystem::path& dir, std::vector<std::string>& out) {
  auto folder = open_workspace_folder(dir, MissingDirs::Allow);
  if (!folder) return;
  // What the other files say of the `.env`'s names comes first.
  SecretNames names;
  for (const char* file : kConfigFiles) add_config(read_below(folder->get(), file), out, names);
  add_mcp_servers(folder->get(), out, names);
  add_skill_settings(folder->get(), names);
  if (auto env = read_below(folder->get(), kEnvFileName)) {
    for (std::string& value : env_secret_values(*env, names)) out.push_back(std::move(value));
  }
}

}  // namespace

std::vector<std::string> workspace_secret_values(const std::filesystem::path& dir) {
  std::vector<std::string> values;
  add_workspace_values(dir, values);
  return values;
}

SecretValues workspace_secrets(const std::filesystem::path& dir) {
  return SecretValues(workspace_secret_values(dir));
}

SecretValues all_workspace_secrets() {
  std::vector<std::string> values;
  auto root = open_dir(workspaces_dir(), Links::Follow);
  if (!root) return {};
  std::vector<std::string> ids;
  (void)for_each_name(root->get(), [&](const char* name) { ids.emplace_back(name); });
  for (const std::string& id : ids) {
    if (auto dir = checked_workspace_dir(id)) add_workspace_values(*dir, values);
  }
  return SecretValues(values);
}

}  // namespace zv::data
