/*
 * Creates the virtual environment with the shipped interpreter and reports that interpreter as the
 * installed Python. create_venv holds the root lease across the check and the creation.
 * install_bundled_python only locates the interpreter and fills the result; nothing is installed.
 */
#include "runtime/venv.hpp"

#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"
#include "data/root_lease.hpp"
#include "runtime/python_env.hpp"

namespace zv::runtime {

Result<std::string> create_venv(const std::string& venv_dir) {
  ZV_TRY(lease, data::RootLease::for_writer());
  ZV_TRY(venv, data::checked_venv_dir(venv_dir));
  // Only a real environment counts as done: a stray file or an empty folder is not one.
  if (data::path_exists(venv_pythonw_path(venv.string()))) return venv_dir;

  auto python = bundled_internal_python_path();
  if (!python) return fail("安装包内置 Python 不可用，请重新安装 Zelmorvin");
  SpawnOptions command;
  command.argv = {python->string(), "-m", "venv", venv.string()};
  // The environment comes from the bundled internal folder. Standard input is inherited from this
  // process.
  apply_bundled_python_env(command, bundled_internal_dir());
  command.in = Stdio::inherit();
  auto child = spawn(command);
  if (!child) return fail("failed to create venv: " + child.error());
  // Any unsuccessful exit fails. Output is not captured, so the error does not say why.
  if (!child->wait().success()) return fail("venv creation failed");
  return venv_dir;
}

Json to_json(const BundledPythonInstallResult& r) {
  return Json{{"pythonCommand", r.python_command},
              {"pythonPath", r.python_path},
              {"installDir", r.install_dir},
              {"assetName", r.asset_name},
              {"tag", r.tag}};
}

Result<BundledPythonInstallResult> install_bundled_python() {
  auto python = bundled_internal_python_path();
  if (!python) {
    return fail(
        "安装包内置 Python 不可用。请重新安装 Zelmorvin 以恢复 "
        "resources/zelmorvin-server/_internal");
  }
  std::string path = path_text(*python);
  // The command is the interpreter path alone, a one-element list. The install folder is the
  // bundled backend folder, not the interpreter's own.
  return BundledPythonInstallResult{
      {path}, path, path_text(data::bundled_backend_dir()), "bundled-internal", "bundled"};
}

}  // namespace zv::runtime
