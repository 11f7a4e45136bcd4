// Commands of Python interpreters, the virtual environment, pip and diagnosis.
#include "runtime/installed_version.hpp"
#include "runtime/package_index.hpp"
#include "runtime/pip_runner.hpp"
#include "runtime/python_diagnosis.hpp"
#include "runtime/venv.hpp"
#include "shell/args.hpp"
#include "shell/command_table.hpp"
#include "shell/handler_helpers.hpp"

namespace zv::shell {

// Most handlers here decode every argument on the calling thread and then copy the values into
// work for the blocking pool, so a bad argument fails before any blocking task starts.
void register_python_commands(HandlerRegistry& r) {
  // The virtual environment, pip and package versions.
  r.add("create_venv", [](const Call& c) -> Result<Json> {
    // Required, then unused: the shipped runtime always creates the environment.
    ZV_CHECK(arg_text_list(c, "pythonCommand"));
    ZV_TRY(venv, arg_text(c, "venvDir"));
    // venv is captured by copy, so the path stays valid while the pool task runs after this
    // handler has returned.
    return on_blocking_pool([=] { return runtime::create_venv(venv); });
  });
  r.add("pip_install", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    ZV_TRY(spec, arg_text(c, "packageSpec"));
    ZV_TRY(index, arg_opt_text(c, "indexUrl"));
    // The event sink is captured by value next to the copied arguments so the pool task still
    // holds it after the call returns; pip_install receives only the raw pointer, which is null
    // when the call has no sink.
    return on_blocking_pool([=, events = c.context.events] {
      return runtime::pip_install(venv, spec, index, events.get());
    });
  });
  r.add("pip_uninstall", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    ZV_TRY(name, arg_text(c, "packageName"));
    return on_blocking_pool([=] { return runtime::pip_uninstall(venv, name); });
  });
  r.add("install_bundled_python", [](const Call& c) -> Result<Json> {
    ZV_CHECK(arg_opt_text(c, "pythonSeries"));  // both accepted and ignored
    ZV_CHECK(arg_opt_text(c, "logPath"));
    // The task captures nothing, because the two optional arguments above are only checked. An
    // error from the install returns as is, and a success is turned into JSON by runtime::to_json.
    return on_blocking_pool([]() -> Result<Json> {
      ZV_TRY(installed, runtime::install_bundled_python());
      return runtime::to_json(installed);
    });
  });
  r.add("zelmorvin_version", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    return on_blocking_pool([=] { return runtime::zelmorvin_version(venv); });
  });
  r.add("fetch_pypi_versions", [](const Call& c) -> Result<Json> {
    ZV_TRY(package, arg_text(c, "package"));
    ZV_TRY(index, arg_opt_text(c, "indexUrl"));
    // indexUrl is optional, and an absent value is passed on unchanged to fetch_pypi_versions.
    return on_blocking_pool([=] { return runtime::fetch_pypi_versions(package, index); });
  });

  // Diagnosis of the current workspace's backend; `venvDir` is required and not used.
  r.add("diagnose_python_env", [](const Call& c) -> Result<Json> {
    ZV_CHECK(arg_text(c, "venvDir"));
    // Unlike the commands above, the diagnosis runs on the dispatcher's thread rather than on the
    // blocking pool.
    return runtime::to_json(runtime::diagnose_python_env());
  });
  r.add("export_python_diagnostic_report", [](const Call& c) -> Result<Json> {
    ZV_CHECK(arg_text(c, "venvDir"));
    return to_json_result(runtime::export_python_diagnostic_report());
  });
}

}  // namespace zv::shell
