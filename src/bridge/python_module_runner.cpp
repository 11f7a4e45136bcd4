#include "bridge/python_module_runner.hpp"

#include "core/subprocess.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/paths.hpp"
#include "runtime/python_child.hpp"

namespace zv::bridge {

Result<std::string> run_python_module_json(const std::string& venv_dir, const std::string& module,
                                           const std::vector<std::string>& args,
                                           const ChildEnv& env) {
  // The page names the virtual environment; only the data root's own may choose the interpreter.
  ZV_TRY(venv, data::checked_venv_dir(venv_dir));
  ZV_TRY(python, runtime::resolve_python(venv.string()));

  // Page text becomes these arguments (ids, codes, URLs): a control character in one would reach
  // the bridge's parsing and its output as something else than it reads. Values are not shown:
  // some are secrets.
  for (const auto& arg : args) {
    if (holds_control_character(arg, Tab::Refused)) {
      return fail("invalid argument for " + module + ": control characters are not allowed");
    }
  }
  for (const EnvPairs* pairs : {&env.secret, &env.given}) {
    for (const auto& [name, value] : *pairs) {
      if (holds_control_character(value, Tab::Refused)) {
        return fail("invalid value for " + name +
                    ": control characters (line breaks, tabs, ...) are not allowed");
      }
    }
  }
  std::vector<std::string> argv{"-m", module};
  argv.insert(argv.end(), args.begin(), args.end());
  SpawnOptions options = runtime::python_command(python, std::move(argv), runtime::PythonIo::Utf8);
  for (const EnvPairs* pairs : {&env.given, &env.secret}) {
    for (const auto& [key, value] : *pairs) options.set_env(key, value);
  }
  options.in = Stdio::null();
  // A bridge run only serves this program: it ends with it, even when the program is killed.
  options.die_with_parent = true;

  auto output = run_capture(std::move(options));
  if (!output) return fail("failed to run python: " + output.error());
  if (!output->status.success()) {
    const data::SecretValues secrets = run_secrets(env.secret, env.known);
    return fail("python failed: " + output->status.describe() + "\nstdout:\n" +
                shown_stream(output->out, secrets) + "\nstderr:\n" +
                shown_stream(output->err, secrets));
  }
  return std::string(trim_unicode(utf8_lossy(output->out)));
}

}  // namespace zv::bridge
