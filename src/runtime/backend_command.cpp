/*
 * Builds the command line and environment for a backend service: the shipped server if its file
 * exists, else the venv's interpreter running the zelmorvin.main module, with Python set to UTF-8
 * and unbuffered output, and the paths of installed add-on modules and browsers passed through
 * environment variables.
 */
#include "runtime/backend_command.hpp"

#include "core/utf8.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"
#include "runtime/python_env.hpp"

namespace zv::runtime {

namespace fs = std::filesystem;

std::optional<std::string> build_modules_pythonpath() {
  fs::path modules = data::modules_dir();
  if (!data::path_exists(modules)) return std::nullopt;
  std::string joined;
  // Only these two modules are looked at, in this order; one whose site-packages folder is absent
  // is skipped and adds no separator.
  for (const char* module : {"vector-memory", "whisper"}) {
    fs::path site = modules / module / "site-packages";
    if (!data::path_exists(site)) continue;
    if (!joined.empty()) joined += ':';
    joined += path_text(site);
  }
  if (joined.empty()) return std::nullopt;
  return joined;
}

SpawnOptions backend_command(const std::string& venv_dir, const fs::path& workspace) {
  SpawnOptions options;
  fs::path server = data::bundled_backend_dir() / "zelmorvin-server";
  if (data::path_exists(server)) {
    options.argv = {server.string(), "serve"};
  } else {
    options.argv = {venv_pythonw_path(venv_dir).string(), "-m", "zelmorvin.main", "serve"};
  }
  options.cwd = workspace;
  strip_harmful_python_env(options);
  options.set_env("PYTHONUTF8", "1");
  options.set_env("PYTHONIOENCODING", "utf-8");
  options.set_env("PYTHONUNBUFFERED", "1");
  options.set_env("NO_COLOR", "1");
  options.set_env("LLM_ENDPOINTS_CONFIG", (workspace / "data" / "llm_endpoints.json").string());
  // The root's own bytes: as text, a root whose path is not UTF-8 would be another folder.
  options.set_env("ZELMORVIN_ROOT", data::zelmorvin_root_dir().string());
  if (auto modules = build_modules_pythonpath())
    options.set_env("ZELMORVIN_MODULE_PATHS", *modules);
  // The variable is set only when the browsers folder exists.
  fs::path browsers = data::modules_dir() / "browser" / "browsers";
  if (data::path_exists(browsers)) options.set_env("PLAYWRIGHT_BROWSERS_PATH", browsers.string());
  return options;
}

}  // namespace zv::runtime
