#include "shell/cli_wrappers.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "core/home.hpp"
#include "core/subprocess.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/file_helpers.hpp"
#include "data/file_io.hpp"
#include "data/file_pieces.hpp"
#include "data/log_lines.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"
#include "data/real_dirs.hpp"
#include "data/root_lease.hpp"

namespace zv::shell {
namespace {

constexpr std::string_view kStartMarker = "# >>> zelmorvin cli >>>";
constexpr std::string_view kEndMarker = "# <<< zelmorvin cli <<<";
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

// Shell profiles are often links into a dotfiles folder: the link is followed, but only to a
// regular file (a FIFO in the way would block for ever).
Status write_text(const fs::path& path, const std::string& content) {
  return data::write_file(path, content, 0666, data::Links::Follow);
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Drops our PATH blocks and nothing else: a block is the start marker's line, the export line
// after it and the end marker's line after that, each a whole line. A value we write can never
// form a line of its own (see shell_value), so no value can forge a marker. A start marker
// without the rest drops only the lines of the block that are there, so the rest of the user's
// profile is never lost.
std::string strip_blocks(const std::string& text) {
  auto lines = split_lines(text);
  std::vector<std::string> kept;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != kStartMarker) {
      kept.push_back(lines[i]);
      continue;
    }
    if (i + 1 < lines.size() && lines[i + 1].starts_with("export PATH=")) ++i;
    if (i + 1 < lines.size() && lines[i + 1] == kEndMarker) ++i;
  }
  std::string out;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) out += '\n';
    out += kept[i];
  }
  return out;
}

// A value for a line of shell we write, quoted. One that holds a control character is refused:
// a line break would end the line and start a command of the value's own, and other controls
// make the line read otherwise than it runs.
Result<std::string> shell_value(const std::string& text) {
  if (holds_control_character(text, Tab::Refused)) {
    return fail("路径包含控制字符，无法写入: " + data::escape_controls(text));
  }
  return shell_quote(text);
}

Result<std::string> path_block(const fs::path& bin_dir) {
  ZV_TRY(quoted, shell_value(path_text(bin_dir) + ":"));
  return std::string(kStartMarker) + "\nexport PATH=" + quoted + "\"$PATH\"\n" +
         std::string(kEndMarker) + "\n";
}

// Whether a profile is UTF-8 text that holds our start marker. It is read in pieces, so a
// profile of any size is never held whole.
bool holds_path_block(const fs::path& profile) {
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

std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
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
  return c;
}

Result<fs::path> cli_backend_exe_path() {
  fs::path server = data::bundled_backend_dir() / "zelmorvin-server";
  fs::path venv = data::zelmorvin_root_dir() / "venv" / "bin";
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

Status unix_add_to_path(const fs::path& bin_dir) {
  ZV_TRY(block, path_block(bin_dir));
  auto home = home_dir();
  if (!home) return fail("无法获取 HOME 目录");
  for (const auto& profile : get_shell_profiles(*home)) {
    // Only a missing profile starts empty: one that cannot be read would be replaced by the
    // block alone, and the user's own lines would be gone.
    auto read = data::read_file_if_present(profile, {.max_bytes = data::kSmallFileCap});
    if (!read) return fail("读取 " + path_text(profile) + " 失败: " + read.error());
    std::string text = read->value_or("");
    if (text.find(kStartMarker) != std::string::npos) {
      text = strip_blocks(text);
      if (text.empty() || text.back() != '\n') text += '\n';
    } else if (!text.empty() && text.back() != '\n') {
      text += '\n';
    }
    text += block;
    if (auto w = write_text(profile, text); !w) {
      return fail("写入 " + path_text(profile) + " 失败: " + w.error());
    }
  }
  return {};
}

Result<std::string> register_cli(const std::vector<std::string>& commands, bool add_to_path) {
  if (commands.empty()) return fail("至少需要选择一个命令名称");
  for (const auto& name : commands) {
    if (!valid_name(name)) return fail("命令名 '" + name + "' 包含非法字符");
  }
  // Holds the root lease until cli.json is written too.
  auto made_bin = data::real_dir_under_root("bin");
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
  if (add_to_path) ZV_CHECK(unix_add_to_path(bin_dir));
  std::error_code ec;
  fs::path absolute_bin = fs::absolute(bin_dir, ec);
  Json config;
  config["commands"] = commands;
  config["addToPath"] = add_to_path;
  config["binDir"] = path_text(ec ? bin_dir : absolute_bin);
  config["installedAt"] = std::to_string(std::max<long long>(0, std::time(nullptr)));
  auto text = to_pretty(config, data::kSmallFileCap);
  if (!text) return fail("写入 cli.json 失败: " + text.error());
  if (auto w = data::write_file_atomic(cli_json_path(), *text); !w) {
    return fail("写入 cli.json 失败: " + w.error());
  }
  std::string joined;
  for (size_t i = 0; i < commands.size(); ++i) joined += (i ? ", " : "") + commands[i];
  return "CLI 命令已注册: " + joined + (add_to_path ? " (已添加到 PATH)" : "");
}

CliStatus get_cli_status() {
  CliStatus status;
  auto config = read_cli_config();
  if (!config) {
    status.bin_dir = path_text(data::zelmorvin_root_dir() / "bin");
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
    for (const auto& profile : get_shell_profiles(*home)) {
      if (!fs::exists(profile, ec)) continue;
      // Edited whole, so only up to the cap of the files it manages; a larger profile counts
      // as unreadable and stays as it is.
      std::string text;
      if (!data::read_bytes(profile, text, {.max_bytes = data::kSmallFileCap}) ||
          text.find(kStartMarker) == std::string::npos) {
        continue;
      }
      (void)write_text(profile, strip_blocks(text));
    }
  }
  fs::remove(bin_dir, ec);  // only succeeds when empty
  fs::remove(cli_json_path(), ec);
  return std::string("CLI 命令已注销");
}

}  // namespace zv::shell
