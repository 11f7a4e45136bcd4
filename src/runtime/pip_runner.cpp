#include "runtime/pip_runner.hpp"

#include <vector>

#include "core/subprocess.hpp"
#include "core/text.hpp"
#include "data/masking/masking.hpp"
#include "data/paths.hpp"
#include "data/root_lease.hpp"
#include "runtime/pip_arguments.hpp"
#include "runtime/pip_event.hpp"
#include "runtime/pip_stream.hpp"
#include "runtime/python_child.hpp"
#include "runtime/python_env.hpp"

namespace zv::runtime {

namespace {

// How much of the run log a failed installation reports.
constexpr size_t kFailureTailBytes = 6000;

constexpr const char* kVerifyScript =
    "import zelmorvin; import zelmorvin.velsario.bridge; "
    "print(getattr(zelmorvin,'__version__',''))";

// The upgrade is best effort: one try per request with a short socket time-out, so an index
// that cannot be reached costs seconds instead of minutes of pip's retries.
const std::vector<std::string> kBestEffortNetwork{"--retries", "0", "--timeout", "10"};

SpawnOptions pip_install_command(const ResolvedPython& python,
                                 const std::vector<std::string>& packages, const std::string& index,
                                 const std::vector<std::string>& options = {}) {
  std::vector<std::string> args{"-m", "pip", "install", "-U"};
  args.insert(args.end(), packages.begin(), packages.end());
  args.insert(args.end(), options.begin(), options.end());
  SpawnOptions command = python_command(python, std::move(args), PythonIo::Utf8);
  add_index(command, index);
  return command;
}

}  // namespace

Result<std::string> pip_install(const std::string& venv_dir, const std::string& package_spec,
                                const std::optional<std::string>& index_url, EventSink* events) {
  // pip writes into <root>/venv and waits on the network: a move is refused until it is done.
  ZV_TRY(lease, data::RootLease::for_long_work(data::LongWork::Pip));
  ZV_TRY(venv, data::checked_venv_dir(venv_dir));
  ZV_TRY(python, resolve_python(venv.string()));
  // Both become pip's arguments; the requirement grammar reads a line break as a blank.
  if (holds_control_character(package_spec, Tab::Refused)) {
    return fail("包说明不能包含控制字符");
  }
  ZV_CHECK(check_plain_requirement(package_spec));
  const std::string index = index_url.value_or(kDefaultPipIndex);
  if (holds_control_character(index, Tab::Refused)) return fail("索引地址不能包含控制字符");

  PipEventEmitter emit(events);
  TextSink line = [&](const std::string& text) { emit.line(text); };
  std::string log;

  emit.stage("升级 pip（best-effort）", 40);
  // Best effort: an old pip still installs, so whatever happens here the installation follows.
  (void)run_streaming(
      pip_install_command(python, {"pip", "setuptools", "wheel"}, index, kBestEffortNetwork),
      "pip upgrade (best-effort)", log, line);

  emit.stage("安装 zelmorvin（pip）", 70);
  ZV_TRY(status, run_streaming(pip_install_command(python, {package_spec}, index), "pip install",
                               log, line));
  if (!status.success()) {
    return fail("pip install failed: " + status.describe() + "\n\n--- output tail ---\n" +
                tail_bytes_at_char_boundary(log, kFailureTailBytes));
  }

  emit.stage("验证安装", 95);
  emit.line("\n=== verify ===\n");
  auto verified = run_capture(python_command(python, {"-c", kVerifyScript}, PythonIo::Utf8));
  if (!verified) return fail("verify zelmorvin failed: " + verified.error());
  if (!verified->status.success()) {
    return fail(
        "zelmorvin 已安装，但缺少 Velsario 所需模块（zelmorvin.velsario.bridge）。\n"
        "这通常意味着你安装的 zelmorvin 版本过旧或来源不包含该模块。\nstdout:\n" +
        data::shown_text(verified->out) + "\nstderr:\n" + data::shown_text(verified->err));
  }
  log += "=== verify ===\n";
  log += "import zelmorvin.velsario.bridge: OK\n";
  emit.line("import zelmorvin.velsario.bridge: OK\n");
  std::string version(trim_unicode(data::shown_text(verified->out)));
  if (!version.empty()) {
    std::string text = "zelmorvin version: " + version + "\n";
    log += text;
    emit.line(text);
  }

  emit.stage("完成", 100);
  return log;
}

Result<std::string> pip_uninstall(const std::string& venv_dir, const std::string& package_name) {
  ZV_TRY(lease, data::RootLease::for_long_work(data::LongWork::Pip));
  ZV_TRY(venv, data::checked_venv_dir(venv_dir));
  ZV_TRY(python, resolve_python(venv.string()));
  std::string name(trim_unicode(package_name));
  if (name.empty()) return fail("package_name is empty");
  ZV_CHECK(check_package_name(name));

  SpawnOptions command =
      python_command(python, {"-m", "pip", "uninstall", "-y", name}, PythonIo::Inherited);
  command.in = Stdio::inherit();
  auto child = spawn(command);
  if (!child) return fail("pip uninstall failed to start: " + child.error());
  ExitStatus status = child->wait();
  if (!status.success()) return fail("pip uninstall failed: " + status.describe());
  return std::string("ok");
}

}  // namespace zv::runtime
