/*
 * Reports the installed backend version. It first reads a version text bundled with the
 * application, and otherwise asks the environment's Python to import the package and print its
 * version attribute. The venv directory is checked before either source is used, so a bad
 * directory fails even when the bundled text would answer.
 */
#include "runtime/installed_version.hpp"

#include "core/subprocess.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/file_helpers.hpp"
#include "data/masking/masking.hpp"
#include "data/paths.hpp"
#include "runtime/python_child.hpp"
#include "runtime/python_env.hpp"

namespace zv::runtime {

Result<std::string> zelmorvin_version(const std::string& venv_dir) {
  ZV_TRY(venv, data::checked_venv_dir(venv_dir));
  // The shipped server's version wins whatever the environment holds.
  std::string recorded;
  if (data::read_text_strict(bundled_internal_dir() / "zelmorvin" / "_bundled_version.txt",
                             recorded)) {
    std::string version(trim_unicode(recorded));
    // A bundled text that is missing, unreadable or only whitespace falls through to asking
    // Python.
    if (!version.empty()) return version;
  }

  ZV_TRY(python, resolve_python(venv.string()));
  auto run = run_capture(
      python_command(python, {"-c", "import zelmorvin; print(getattr(zelmorvin,'__version__',''))"},
                     PythonIo::Utf8));
  if (!run) return fail("get zelmorvin version failed: " + run.error());
  if (!run->status.success()) {
    return fail("python failed: " + run->status.describe() + "\nstdout:\n" +
                data::shown_text(run->out) + "\nstderr:\n" + data::shown_text(run->err));
  }
  // Decoded lossily and trimmed, so the newline from print is dropped.
  return std::string(trim_unicode(utf8_lossy(run->out)));
}

}  // namespace zv::runtime
