#include "data/paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iostream>

#include "core/home.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/file_helpers.hpp"
#include "data/masking/masking.hpp"
#include "data/output_path.hpp"
#include "data/owned_places.hpp"
#include "data/real_dirs.hpp"
#include "data/strict_json.hpp"
#include "data/walked_path.hpp"
#include "data/workspace_id.hpp"

namespace zv::data {

fs::path default_root_dir() {
  auto home = home_dir();
  return (home ? *home : fs::path(".")) / ".zelmorvin";
}

fs::path root_config_path() {
  return default_root_dir() / kRootConfigName;
}

namespace {

Result<RootConfig> parse_root_config(std::string_view text) {
  ZV_TRY(j, parse_json_strict(text));
  if (!j.is_object()) return fail("invalid type: expected struct RootConfig");
  RootConfig config;
  if (auto it = j.find("custom_root"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) return fail("invalid type for `custom_root`, expected a string");
    config.custom_root = it->get<std::string>();
  }
  return config;
}

Result<RootConfig> load_root_config_at(const fs::path& file) {
  auto text = read_file_if_present(file, {.max_bytes = kSmallFileCap, .links = Links::Refuse});
  if (!text) return fail("read root_config.json failed: " + text.error());
  if (!*text || !is_valid_utf8(**text)) return RootConfig{};
  auto config = parse_root_config(**text);
  if (!config) {
    std::cerr << "warning: failed to parse " << file.string() << ": " << config.error()
              << ", using defaults\n";
    return RootConfig{};
  }
  return *config;
}

RootConfig read_root_config_at(const fs::path& file) {
  auto config = load_root_config_at(file);
  if (!config) {
    std::cerr << "warning: " << config.error() << ", using defaults\n";
    return {};
  }
  return std::move(*config);
}

// A custom root is accessible when the path itself exists (of any kind, links followed) or else
// its parent does.
bool accessible(const fs::path& custom) {
  std::error_code ec;
  if (fs::exists(custom, ec)) return true;
  fs::path parent = custom.parent_path();
  return !parent.empty() && parent != custom && fs::exists(parent, ec);
}

// The custom root recorded in `default_root` when it passes the rules of a chosen root (a file
// edited by hand may name /proc/self/cwd) and is accessible, else `default_root`.
fs::path recorded_or_default_root(const fs::path& default_root,
                                  const std::optional<fs::path>& home) {
  RootConfig config = read_root_config_at(default_root / kRootConfigName);
  if (config.custom_root && !config.custom_root->empty()) {
    const std::string& custom = *config.custom_root;
    if (checked_data_root(custom, home) && accessible(custom)) return custom;
    std::cerr << "WARNING: custom root dir '" << escape_controls(custom)
              << "' is not accessible, falling back to default\n";
  }
  return default_root;
}

}  // namespace

Result<RootConfig> load_root_config() {
  return load_root_config_at(root_config_path());
}

RootConfig read_root_config() {
  return read_root_config_at(root_config_path());
}

std::optional<fs::path> environment_root(bool warn_when_refused) {
  const char* env = std::getenv("ZELMORVIN_ROOT");
  if (!env || !*env) return std::nullopt;
  // A relative root counts from where the program started; the backend, which runs in its
  // workspace folder, must be handed the same folder.
  std::error_code ec;
  fs::path root = fs::absolute(env, ec);
  if (ec) root = env;
  // The root's path goes as text to the page and into the backend's environment: one that is not
  // UTF-8 would be another folder there.
  Result<fs::path> checked = fail("数据目录路径不是有效的 UTF-8 文本");
  if (is_valid_utf8(env)) checked = checked_data_root(root.string(), home_dir());
  if (checked) return root;
  // The variable does not change while the program runs: once is enough.
  static std::atomic<bool> warned{false};
  if (warn_when_refused && !warned.exchange(true)) {
    std::cerr << "WARNING: ZELMORVIN_ROOT '" << escape_controls(utf8_lossy(env)) << "' is refused ("
              << checked.error() << "), falling back\n";
  }
  return std::nullopt;
}

fs::path zelmorvin_root_dir() {
  if (auto root = environment_root(true)) return *root;
  return recorded_or_default_root(default_root_dir(), home_dir());
}

fs::path root_dir_for_home(const fs::path& home) {
  return recorded_or_default_root(home / ".zelmorvin", home);
}

std::vector<fs::path> known_data_roots() {
  std::vector<fs::path> roots = {zelmorvin_root_dir(), default_root_dir()};
  if (auto recorded = load_root_config(); recorded && recorded->custom_root) {
    roots.emplace_back(*recorded->custom_root);
  }
  if (const char* env = std::getenv("ZELMORVIN_ROOT"); env && *env) {
    std::error_code ec;
    fs::path absolute = fs::absolute(env, ec);
    if (!ec) roots.push_back(std::move(absolute));
  }
  std::erase_if(roots, [](const fs::path& root) { return !root.is_absolute(); });
  return roots;
}

fs::path workspaces_dir() {
  return zelmorvin_root_dir() / kWorkspacesDirName;
}
fs::path workspace_dir(const std::string& id) {
  return workspaces_dir() / id;
}
fs::path modules_dir() {
  return zelmorvin_root_dir() / kModulesDirName;
}
fs::path setup_logs_dir() {
  return zelmorvin_root_dir() / kLogsDirName;
}
fs::path run_dir() {
  return zelmorvin_root_dir() / kRunDirName;
}
fs::path venv_dir() {
  return zelmorvin_root_dir() / kVenvDirName;
}

fs::path bundled_backend_dir() {
  // Tests and development builds may point at another shipped-server folder.
  if (const char* dir = std::getenv("ZELMORVIN_BUNDLED_SERVER_DIR"); dir && *dir) return dir;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  fs::path e = ec || exe.parent_path().empty() ? fs::path(".") : exe.parent_path();
  return e / "resources" / "zelmorvin-server";
}

Result<fs::path> checked_workspace_dir(const std::string& id) {
  ZV_TRY(valid, validate_workspace_id(id));
  // Nor may the folder of all workspaces lead elsewhere.
  ZV_CHECK(real_dir_below(zelmorvin_root_dir(), kWorkspacesDirName, MissingDirs::Allow));
  fs::path dir = workspace_dir(valid);
  // A link in place of the folder would carry every read and write of the workspace to
  // wherever it points; a missing folder is made by whoever needs it.
  struct stat st;
  if (::lstat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    return fail((S_ISLNK(st.st_mode) ? "workspace folder is a symbolic link: "
                                     : "workspace folder is not a folder: ") +
                path_text(dir));
  }
  return dir;
}

Result<CheckedWorkspace> checked_workspace(const std::string& id) {
  ZV_TRY(valid, validate_workspace_id(id));
  ZV_TRY(dir, checked_workspace_dir(valid));
  return CheckedWorkspace{std::move(valid), std::move(dir)};
}

namespace {

// The folder `path` names as the walk reaches it, relative to the working folder when it is
// not absolute; none when the walk cannot go there.
std::optional<fs::path> walked_folder(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return std::nullopt;
  const WalkedPath walked = walk_path(absolute, PathKind::Folder);
  if (walked.error || walked.kernel_tree) return std::nullopt;
  return walked.place();
}

std::string venv_refusal(const std::string& venv, const std::optional<fs::path>& expected,
                         const fs::path& own) {
  return "虚拟环境目录无效（必须是 " + path_text(expected.value_or(own)) +
         "）: " + escape_controls(utf8_lossy(venv));
}

// Whether `text` is how the page was given the folder `own`: its path as text, the bytes that
// are not UTF-8 replaced, so that it names no folder on disk.
bool text_names(const std::string& text, const fs::path& own) {
  const std::string own_text = path_text(own);
  if (own_text == own.string()) return false;
  auto normal = [](const fs::path& p) {
    fs::path n = p.lexically_normal();
    return n.has_filename() || n == n.root_path() ? n : n.parent_path();
  };
  return normal(text) == normal(own_text);
}

}  // namespace

Result<fs::path> checked_venv_dir(const std::string& venv) {
  const fs::path own = venv_dir();
  const std::optional<fs::path> expected = walked_folder(own);
  // The text itself goes on to the interpreter's command line: "<root>/x\n/../venv" names the
  // same folder, but no control character may ride along.
  if (holds_control_character(venv, Tab::Refused)) return fail(venv_refusal(venv, expected, own));
  if (expected && walked_folder(venv) == expected) return fs::path(venv);
  // The page carries paths as text: the root's own folder, whose path is not UTF-8, reaches it
  // with those bytes replaced, and is the folder that text stands for.
  if (text_names(venv, own)) return own;
  return fail(venv_refusal(venv, expected, own));
}

}  // namespace zv::data
