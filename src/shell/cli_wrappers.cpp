#include "shell/cli_wrappers.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "core/home.hpp"
#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/file_helpers.hpp"
#include "data/file_io.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"
#include "data/real_dirs.hpp"
#include "data/root_lease.hpp"
#include "shell/path_block.hpp"
#include "shell/profile_file.hpp"
#include "shell/shell_quoting.hpp"

namespace zv::shell {
namespace {

constexpr std::string_view kWrapperMark = "# Zelmorvin CLI wrapper - managed by Zelmorvin Desktop";

bool valid_name(const std::string& name) {
  for (unsigned char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

fs::path cli_json_path() {
  return data::zelmorvin_root_dir() / data::kCliConfigName;
}

// Where cli.json records the profiles whose text did not end with a line break, so that one
// was put before the block; it goes with the block.
constexpr const char* kNewlineKey = "newlineAddedTo";

bool listed(const ProfileNewlines& profiles, const fs::path& profile) {
  return std::find(profiles.begin(), profiles.end(), path_text(profile)) != profiles.end();
}

// A profile as read, with the text it gets.
struct ProfileEdit {
  fs::path profile;
  ProfileFile file;
  std::string text;
};

struct PathBlockEdits {
  std::vector<ProfileEdit> edits;
  ProfileNewlines newline_added_to;
};

// Each profile with the PATH block for `bin_dir` in place of any block there. Every profile is
// read before any is written: one that cannot be read (whose lines would be replaced by the
// block alone) fails with no profile changed.
Result<PathBlockEdits> path_block_edits(const fs::path& bin_dir, const ProfileNewlines& earlier) {
  ZV_TRY(block, path_block(bin_dir));
  auto home = home_dir();
  if (!home) return fail("无法获取 HOME 目录");
  PathBlockEdits planned;
  for (const auto& profile : get_shell_profiles(*home)) {
    auto file = ProfileFile::read(profile);
    if (!file) return fail("读取 " + path_text(profile) + " 失败: " + file.error());
    auto with = with_path_block(
        without_path_blocks(file->text().value_or(""), listed(earlier, profile)), block);
    if (with.newline_added) planned.newline_added_to.push_back(path_text(profile));
    planned.edits.push_back({profile, std::move(*file), std::move(with.text)});
  }
  return planned;
}

// Writes every edit or none: the profiles written before a failure get their own text back.
Status write_edits(const std::vector<ProfileEdit>& edits) {
  for (size_t i = 0; i < edits.size(); ++i) {
    if (auto w = edits[i].file.write(edits[i].text); !w) {
      for (size_t j = 0; j < i; ++j) (void)edits[j].file.put_back();
      return fail("写入 " + path_text(edits[i].profile) + " 失败: " + w.error());
    }
  }
  return {};
}

bool is_our_wrapper(const fs::path& file) {
  auto text = data::read_file(file, {.max_bytes = data::kSmallFileCap});
  if (!text) return false;
  size_t first_end = text->find('\n');
  if (first_end == std::string::npos) return false;
  std::string_view second = std::string_view(*text).substr(first_end + 1);
  return second.substr(0, second.find('\n')) == kWrapperMark;
}

}  // namespace

void to_json(Json& j, const CliStatus& s) {
  j = Json::object();
  j["registeredCommands"] = s.registered_commands;
  j["inPath"] = s.in_path;
  j["binDir"] = s.bin_dir;
}

std::optional<CliConfig> read_cli_config() {
  std::string text;
  // A managed file of a few hundred bytes: never followed through a link, never read past the
  // small-file cap (a sparse or endless file would eat memory).
  if (!data::read_text_strict(cli_json_path(), text,
                              {.max_bytes = data::kSmallFileCap, .links = data::Links::Refuse})) {
    return std::nullopt;
  }
  auto parsed = parse_json(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& j = *parsed;
  auto has = [&](const char* k) { return j.contains(k); };
  if (!has("commands") || !has("addToPath") || !has("binDir") || !has("installedAt")) {
    return std::nullopt;
  }
  if (!j["commands"].is_array() || !j["addToPath"].is_boolean() || !j["binDir"].is_string() ||
      !j["installedAt"].is_string()) {
    return std::nullopt;
  }
  CliConfig c;
  for (const auto& name : j["commands"]) {
    if (!name.is_string()) return std::nullopt;
    c.commands.push_back(name.get<std::string>());
  }
  c.add_to_path = j["addToPath"].get<bool>();
  c.bin_dir = j["binDir"].get<std::string>();
  c.installed_at = j["installedAt"].get<std::string>();
  // Optional: a record without it (or with a wrong one) only keeps a line break we added.
  if (auto it = j.find(kNewlineKey); it != j.end() && it->is_array()) {
    for (const auto& profile : *it) {
      if (profile.is_string()) c.newline_added_to.push_back(profile.get<std::string>());
    }
  }
  return c;
}

Result<fs::path> cli_backend_exe_path() {
  fs::path server = data::bundled_backend_dir() / "zelmorvin-server";
  fs::path venv = data::venv_dir() / "bin";
  std::error_code ec;
  for (const fs::path& p : {server, venv / "python3", venv / "python"}) {
    if (fs::exists(p, ec)) return p;
  }
  std::cerr << "[cli_backend_exe_path] not found. checked:\n  bundled: " << server.string()
            << "\n  venv: " << (venv / "python").string() << "\n";
  return fail("未找到后端可执行文件（zelmorvin-server 或 venv python）\n已检查: " +
              path_text(server) + " | " + path_text(venv / "python"));
}

std::vector<fs::path> get_shell_profiles(const fs::path& home) {
  // bash on Debian reads ~/.bashrc; ~/.bash_profile is edited only where the user has one, since
  // creating it would hide ~/.profile from login shells.
  std::vector<fs::path> profiles = {home / ".zshrc"};
  std::error_code ec;
  if (fs::exists(home / ".bash_profile", ec)) profiles.push_back(home / ".bash_profile");
  profiles.push_back(home / ".bashrc");
  return profiles;
}

Result<ProfileNewlines> unix_add_to_path(const fs::path& bin_dir, const ProfileNewlines& earlier) {
  ZV_TRY(edits, path_block_edits(bin_dir, earlier));
  ZV_CHECK(write_edits(edits.edits));
  return edits.newline_added_to;
}

Result<std::string> register_cli(const std::vector<std::string>& commands, bool add_to_path) {
  if (commands.empty()) return fail("至少需要选择一个命令名称");
  for (const auto& name : commands) {
    if (!valid_name(name)) return fail("命令名 '" + name + "' 包含非法字符");
  }
  // Holds the root lease until cli.json is written too.
  auto made_bin = data::real_dir_under_root(data::kBinDirName);
  if (!made_bin) return fail("创建 bin 目录失败: " + made_bin.error());
  const fs::path& bin_dir = *made_bin;
  ZV_TRY(target, cli_backend_exe_path());
  bool is_server = target.filename() == "zelmorvin-server";
  // An interpreter target runs the backend's module, so the wrapper takes the server's arguments.
  ZV_TRY(program, shell_value(path_text(target)));
  std::string exec_line = "exec " + program + (is_server ? "" : " -m zelmorvin.main") + " \"$@\"\n";
  std::string wrapper = "#!/bin/sh\n" + std::string(kWrapperMark) + "\n" + exec_line;
  for (const auto& name : commands) {
    fs::path file = bin_dir / name;
    // The wrapper is ours: a link in its place is refused, never written through and chmodded.
    if (auto w = data::write_file(file, wrapper, 0666, data::Links::Refuse); !w) {
      return fail("写入 " + path_text(file) + " 失败: " + w.error());
    }
    if (::chmod(file.c_str(), 0755) != 0) {
      return fail("chmod " + path_text(file) + " 失败: " + os_error_text(errno));
    }
  }
  // Where the block stays from an earlier registration, so does the record of a line break
  // added before it.
  const auto earlier = read_cli_config();
  PathBlockEdits blocks{.newline_added_to =
                            earlier ? earlier->newline_added_to : ProfileNewlines{}};
  if (add_to_path) {
    ZV_TRY(planned, path_block_edits(bin_dir, blocks.newline_added_to));
    blocks = std::move(planned);
  }
  std::error_code ec;
  fs::path absolute_bin = fs::absolute(bin_dir, ec);
  Json config;
  config["commands"] = commands;
  config["addToPath"] = add_to_path;
  config["binDir"] = path_text(ec ? bin_dir : absolute_bin);
  config["installedAt"] = std::to_string(std::max<long long>(0, std::time(nullptr)));
  if (!blocks.newline_added_to.empty()) config[kNewlineKey] = blocks.newline_added_to;
  auto text = to_pretty(config, data::kSmallFileCap);
  if (!text) return fail("写入 cli.json 失败: " + text.error());
  // The record goes before the profiles: a registration killed while it writes them is
  // recorded, so an unregistration takes away what it wrote. A failed one puts it back.
  auto previous = data::read_file_if_present(
      cli_json_path(), {.max_bytes = data::kSmallFileCap, .links = data::Links::Refuse});
  if (auto w = data::write_file_atomic(cli_json_path(), *text); !w) {
    return fail("写入 cli.json 失败: " + w.error());
  }
  if (auto w = write_edits(blocks.edits); !w) {
    if (previous && *previous) {
      (void)data::write_file_atomic(cli_json_path(), **previous);
    } else {
      fs::remove(cli_json_path(), ec);
    }
    return std::move(w).take_error();
  }
  std::string joined;
  for (size_t i = 0; i < commands.size(); ++i) joined += (i ? ", " : "") + commands[i];
  return "CLI 命令已注册: " + joined + (add_to_path ? " (已添加到 PATH)" : "");
}

CliStatus get_cli_status() {
  CliStatus status;
  auto config = read_cli_config();
  if (!config) {
    status.bin_dir = path_text(data::zelmorvin_root_dir() / data::kBinDirName);
    return status;
  }
  status.bin_dir = config->bin_dir;
  std::error_code ec;
  for (const auto& name : config->commands) {
    if (fs::exists(fs::symlink_status(fs::path(config->bin_dir) / name, ec))) {
      status.registered_commands.push_back(name);
    }
  }
  auto home = home_dir();
  if (!home) return status;
  for (const auto& profile : get_shell_profiles(*home)) {
    if (holds_path_block(profile)) {
      status.in_path = true;
      return status;
    }
  }
  if (const char* path = std::getenv("PATH")) {
    std::string p(path);
    size_t start = 0;
    for (;;) {
      size_t end = p.find(':', start);
      if (p.substr(start, end == std::string::npos ? end : end - start) == config->bin_dir) {
        status.in_path = true;
        break;
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return status;
}

Result<std::string> unregister_cli() {
  ZV_TRY(lease, data::RootLease::for_writer());
  auto config = read_cli_config();
  if (!config) return fail("未找到 CLI 配置");
  fs::path bin_dir(config->bin_dir);
  std::error_code ec;
  for (const auto& name : config->commands) {
    // cli.json may have been edited by hand: only our own wrappers, directly in the folder, go.
    if (name.empty() || !valid_name(name)) continue;
    fs::path file = bin_dir / name;
    if (is_our_wrapper(file)) fs::remove(file, ec);
  }
  if (config->add_to_path) {
    auto home = home_dir();
    if (!home) return fail("无法获取 HOME 目录");
    // A profile that cannot be read or written still holds the block: the failure is reported
    // and cli.json stays, so a later unregistration can finish.
    for (const auto& profile : get_shell_profiles(*home)) {
      auto file = ProfileFile::read(profile);
      if (!file) return fail("读取 " + path_text(profile) + " 失败: " + file.error());
      if (!file->text()) continue;  // never created here
      const std::string& text = *file->text();
      std::string without = without_path_blocks(text, listed(config->newline_added_to, profile));
      if (without == text) continue;
      if (auto w = file->write(without); !w) {
        return fail("写入 " + path_text(profile) + " 失败: " + w.error());
      }
    }
  }
  fs::remove(bin_dir, ec);  // only succeeds when empty
  fs::remove(cli_json_path(), ec);
  return std::string("CLI 命令已注销");
}

}  // namespace zv::shell
