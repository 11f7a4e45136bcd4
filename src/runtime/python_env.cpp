/*
 * Chooses the Python interpreter for pip and the bridge and prepares a child's environment for it.
 * resolve_python prefers the given venv, then the data root's venv, then a shipped interpreter
 * that passes a pip import probe. Only the shipped interpreter gets a PYTHONPATH, built by
 * bundled_pythonpath. apply_bundled_python_env makes a shipped interpreter runnable: it writes the
 * path configuration file for the detected minor version, strips inherited variables and sets the
 * runtime's PYTHONPATH.
 */
#include "runtime/python_env.hpp"

#include <array>
#include <fstream>

#include "core/utf8.hpp"
#include "data/file_helpers.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"

namespace zv::runtime {

namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 13> kHarmfulVariables = {
    "PYTHONPATH",        "PYTHONHOME",    "PYTHONSTARTUP",         "VIRTUAL_ENV", "CONDA_PREFIX",
    "CONDA_DEFAULT_ENV", "CONDA_SHLVL",   "CONDA_PYTHON_EXE",      "PIP_TARGET",  "PIP_PREFIX",
    "PIP_USER",          "PIP_INDEX_URL", "PIP_REQUIRE_VIRTUALENV"};

// The minor version of the shipped runtime, judged by its library file.
std::optional<int> bundled_minor_version(const fs::path& internal) {
  // Minors 8 to 15 are tried in order and the first match wins. A minor matches through a
  // pythonNM.dll, or a file starting with libpython3.M and containing ".so"; libpython3.11.so.1.0
  // gives 11. The folder is listed again for each minor.
  for (int m = 8; m <= 15; ++m) {
    if (data::path_exists(internal / ("python3" + std::to_string(m) + ".dll"))) return m;
    std::error_code ec;
    fs::directory_iterator it(internal, ec);
    if (ec) continue;
    const std::string prefix = "libpython3." + std::to_string(m);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      std::string name = path_text(it->path().filename());
      if (name.rfind(prefix, 0) == 0 && name.find(".so") != std::string::npos) return m;
    }
  }
  return std::nullopt;
}

// The runtime's path configuration file, written unless it already names base_library.zip.
void write_path_config(const fs::path& internal, int minor) {
  fs::path pth = internal / ("python3" + std::to_string(minor) + "._pth");
  std::string current;
  // A file that already names base_library.zip is left as it is, whatever else it holds.
  if (data::read_text_strict(pth, current) && current.find("base_library.zip") != std::string::npos)
    return;
  std::string content;
  // Example: for minor 11 with only base_library.zip and a Lib folder present, the file's lines
  // are base_library.zip, ".", Lib and "import site".
  if (data::path_exists(internal / "base_library.zip")) content += "base_library.zip\n";
  std::string zip = "python3" + std::to_string(minor) + ".zip";
  if (data::path_exists(internal / zip)) content += zip + "\n";
  content += ".\n";
  if (data::path_is_dir(internal / "Lib")) content += "Lib\n";
  if (data::path_is_dir(internal / "DLLs")) content += "DLLs\n";
  content += "import site\n";
  std::ofstream(pth, std::ios::binary | std::ios::trunc) << content;
}

bool lies_inside(const fs::path& path, const fs::path& dir) {
  auto p = path.begin();
  for (const auto& part : dir) {
    // Compares whole path components, not text, so /a/b contains /a/b/python but not /a/bc/python.
    if (part.empty()) continue;  // a trailing separator
    if (p == path.end() || *p != part) return false;
    ++p;
  }
  return true;
}

}  // namespace

void strip_harmful_python_env(SpawnOptions& options) {
  for (const char* name : kHarmfulVariables) options.remove_env(name);
}

fs::path venv_pythonw_path(const std::string& venv_dir) {
  return fs::path(venv_dir) / "bin" / "python";
}

fs::path bundled_internal_dir() {
  return data::bundled_backend_dir() / "_internal";
}

Result<std::string> bundled_pythonpath(const fs::path& internal) {
  std::vector<fs::path> parts;
  if (data::path_exists(internal / "base_library.zip"))
    parts.push_back(internal / "base_library.zip");
  parts.push_back(internal);
  if (data::path_is_dir(internal / "Lib")) parts.push_back(internal / "Lib");
  if (data::path_is_dir(internal / "DLLs")) parts.push_back(internal / "DLLs");
  std::string joined;
  for (const auto& part : parts) {
    std::string text = path_text(part);
    // ":" separates PYTHONPATH entries, so a part holding it would split into two; the whole value
    // is refused instead.
    if (text.find(':') != std::string::npos) return fail("path segment contains separator `:`");
    if (!joined.empty()) joined += ':';
    joined += text;
  }
  return joined;
}

void apply_bundled_python_env(SpawnOptions& options, const fs::path& internal) {
  if (auto minor = bundled_minor_version(internal)) write_path_config(internal, *minor);
  strip_harmful_python_env(options);
  options.remove_env("PYTHONHOME");
  // Keeps the user's own site-packages out of the shipped runtime's imports.
  options.set_env("PYTHONNOUSERSITE", "1");
  // If the PYTHONPATH cannot be built, the child runs with none, because stripping already removed
  // the inherited one.
  if (auto pythonpath = bundled_pythonpath(internal)) options.set_env("PYTHONPATH", *pythonpath);
}

std::optional<fs::path> bundled_internal_python_path() {
  if (!data::path_exists(data::bundled_backend_dir())) return std::nullopt;
  fs::path internal = bundled_internal_dir();
  for (const char* name : {"python3", "python"}) {
    fs::path candidate = internal / name;
    if (!data::path_exists(candidate)) continue;
    SpawnOptions probe;
    // The probe runs with the same environment a real child gets, so a runtime that cannot import
    // pip once prepared is passed over; only a successful exit counts.
    probe.argv = {candidate.string(), "-c", "import pip; print(pip.__version__)"};
    apply_bundled_python_env(probe, internal);
    auto ran = run_capture(std::move(probe));
    if (ran && ran->status.success()) return candidate;
  }
  return std::nullopt;
}

std::optional<fs::path> find_pip_python() {
  fs::path venv_python = data::venv_dir() / "bin" / "python";
  if (data::path_exists(venv_python)) return venv_python;
  return bundled_internal_python_path();
}

Result<ResolvedPython> resolve_python(const std::string& venv_dir) {
  fs::path given = venv_pythonw_path(venv_dir);
  if (data::path_exists(given)) return ResolvedPython{given, std::nullopt};
  auto found = find_pip_python();
  if (!found) {
    return fail(
        "未找到可用 Python 解释器（venv/bundled）。请重新安装 Zelmorvin 以恢复内置 Python。");
  }
  fs::path internal = bundled_internal_dir();
  // Interpreters outside the shipped folder, such as the data root's venv, run with no extra
  // PYTHONPATH.
  if (!lies_inside(*found, internal)) return ResolvedPython{*found, std::nullopt};
  auto pythonpath = bundled_pythonpath(internal);
  if (!pythonpath) return fail("构建 bundled PYTHONPATH 失败: " + pythonpath.error());
  return ResolvedPython{*found, *pythonpath};
}

}  // namespace zv::runtime
