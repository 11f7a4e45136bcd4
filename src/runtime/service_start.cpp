/*
 * Starts a workspace's backend as a child of this process, or reports the one that already runs.
 * The start takes the root lease, checks the workspace and virtual environment, and creates the
 * run folder. It then asks already_running, which looks first at the in-process managed child slot
 * and then at the PID file. Only after that does it take the file start lock, check the port and
 * spawn the child with its output appended to the workspace's service log. The PID file is written
 * before the child enters the shared slot. If the child dies during the survival wait, the slot
 * entry and the PID file are cleared and the log's end goes into the error.
 */
#include "runtime/service_start.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/app_log.hpp"
#include "data/file_helpers.hpp"
#include "data/file_io.hpp"
#include "data/masking/masking.hpp"
#include "data/owned_places.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"
#include "data/real_dirs.hpp"
#include "data/root_lease.hpp"
#include "data/workspace_scaffold.hpp"
#include "runtime/backend_command.hpp"
#include "runtime/heartbeat.hpp"
#include "runtime/managed_child.hpp"
#include "runtime/process_control.hpp"
#include "runtime/python_env.hpp"
#include "runtime/run_files.hpp"
#include "runtime/service_log.hpp"
#include "runtime/start_lock.hpp"
#include "runtime/workspace_port.hpp"

namespace zv::runtime {

namespace fs = std::filesystem;

namespace {

constexpr size_t kLogTailBytes = 6000;

// Owns one descriptor and closes it on destruction when it is not negative. Copying is deleted so
// that two owners never close the same number. A failed fcntl result of -1 is held without effect.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The path of this program as a debug print of an optional value shows it.
std::string current_exe_debug() {
  std::error_code ec;
  // The /proc link names the running program. Quotes and backslashes are escaped so the text
  // matches the Some("...") form; "None" is returned when the link cannot be read.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "None";
  std::string quoted;
  for (char c : exe.string()) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return "Some(\"" + quoted + "\")";
}

// The running status when a live service of the workspace is known already.
std::optional<ServiceStatus> already_running(const std::string& ws, const std::string& pid_text) {
  {
    // The shared slot is read under its mutex before any file: a child this process spawned is
    // known without the PID file. A child of this workspace that has already exited is released
    // and the slot is emptied, so the start goes on.
    auto& slot = managed_child();
    std::lock_guard lock(slot.mutex);
    if (slot.process && slot.process->workspace_id == ws) {
      if (!managed_child_exited(*slot.process))
        return build_service_status(ws, true, slot.process->pid, pid_text);
      release_managed_process(std::move(*slot.process));
      slot.process.reset();
    }
  }
  auto record = read_pid_file(ws);
  if (!record) return std::nullopt;
  if (auto process = open_recorded(*record)) {
    // Any answer but true, whether false or none for no heartbeat, counts the recorded process as
    // alive.
    if (is_heartbeat_stale(ws) != true)
      return build_service_status(ws, true, record->pid, pid_text);
    // Alive but hung: stop it so that a fresh backend can take the port.
    (void)graceful_stop(*process, read_workspace_api_port(ws));
  }
  // Reached when the recorded process is gone or was just stopped. The PID and heartbeat files
  // would otherwise describe a backend that no longer exists.
  remove_file_quietly(service_pid_file(ws));
  remove_heartbeat_file(ws);
  return std::nullopt;
}

}  // namespace

// The pid is ignored; only the time passes.
void wait_half_a_second(uint32_t) {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

std::string immediate_exit_message(uint32_t pid, const fs::path& log, std::string_view log_text) {
  return "zelmorvin serve 似乎启动后立即退出（PID=" + std::to_string(pid) +
         "）。\n请查看服务日志：" + path_text(log) + "\n\n--- log tail ---\n" +
         tail_bytes_at_char_boundary(log_text, kLogTailBytes);
}

Result<ServiceStatus> zelmorvin_service_start(const std::string& venv_dir,
                                              const std::string& workspace_id,
                                              const SurvivalWait& survival_wait) {
  // Its run files, log and backend all belong to one root: a move waits for the whole start.
  ZV_TRY(lease, data::RootLease::for_writer());
  data::log_to_file("[service_start] called: ws=" + workspace_id + ", venv=" + venv_dir);
  ZV_TRY(checked, data::checked_workspace(workspace_id));
  ZV_TRY(venv, data::checked_venv_dir(venv_dir));
  const std::string& ws = checked.id;
  const fs::path& workspace = checked.dir;

  if (auto run = data::real_dir_under_root(data::kRunDirName); !run) {
    std::string error = "create run dir failed: " + run.error();
    data::log_to_file("[service_start] FAIL: " + error);
    return fail(error);
  }
  std::string pid_text = path_text(service_pid_file(ws));
  remove_heartbeat_file(ws);
  if (auto status = already_running(ws, pid_text)) return *status;

  // Taken only after already_running has answered. The guard lives to the end of the function, so
  // the lock file is deleted on every return below, failures included.
  ZV_TRY(lock, take_start_lock(ws));
  ZV_CHECK(data::ensure_workspace_scaffold(workspace));

  // Without a valid API_PORT in .env the default 18900 is used. A busy port gets the
  // wait_for_port_free chance before the start fails.
  uint16_t port = read_workspace_api_port(ws).value_or(kDefaultApiPort);
  if (!check_port_available(port) && !wait_for_port_free(port)) {
    std::string p = std::to_string(port);
    return fail(
        "端口 " + p +
        " 已被占用，无法启动后端服务。\n可能原因：上次关闭后端口尚未释放、或有其他程序占用该端口。"
        "\n请稍后重试，或检查是否有其他程序占用端口 " +
        p + "。");
  }

  SpawnOptions command = backend_command(venv.string(), workspace);
  fs::path backend_dir = data::bundled_backend_dir();
  fs::path server = backend_dir / "zelmorvin-server";
  // A missing bundled server only prints diagnostics. Whether the start can go on rests on argv[0]
  // from backend_command, checked below.
  if (!data::path_exists(server)) {
    std::cerr << "[backend] bundled zelmorvin-server not found at: " << server.string()
              << "\n[backend] current_exe: " << current_exe_debug()
              << "\n[backend] falling back to venv python in: " << venv_dir << "\n";
  }
  const std::string& program = command.argv[0];
  bool program_exists = data::path_exists(program);
  data::log_to_file("[service_start] exe=" + program +
                    ", exists=" + (program_exists ? "true" : "false"));
  if (!program_exists) {
    return fail("后端可执行文件不存在: " + program + "\n已检查路径:\n  - bundled: " +
                backend_dir.string() + "/zelmorvin-server\n  - venv: " + program +
                "\n请尝试: 1) 重新安装桌面端  2) 运行 quickstart.sh 创建 venv");
  }

  auto logs = data::real_dir_below(workspace, data::kLogsDirName);
  if (!logs) return fail("create logs dir failed: " + logs.error());
  fs::path log_path = *logs / data::kServiceLogName;
  // Never through a link planted in the log's place, never blocking on a FIFO there.
  auto opened =
      data::open_regular_file(log_path, O_WRONLY | O_CREAT | O_APPEND, data::Links::Refuse);
  if (!opened) return fail("open log failed: " + opened.error());
  UniqueFd log(opened->release());
  // F_DUPFD_CLOEXEC with a floor of 3 gives a second, close-on-exec descriptor numbered 3 or
  // above, clear of the standard 0 to 2. Standard output and error then each get their own
  // descriptor to one open file and its shared append position. Both UniqueFds close this
  // process's copies when the function returns.
  UniqueFd log_copy(::fcntl(log.get(), F_DUPFD_CLOEXEC, 3));
  if (log_copy.get() < 0) return fail("clone log failed: " + os_error_text(errno));
  command.in = Stdio::null();
  command.out = Stdio::descriptor(log_copy.get());
  command.err = Stdio::descriptor(log.get());

  auto spawned = spawn(command);
  if (!spawned) {
    std::string error = "spawn zelmorvin serve failed: " + spawned.error();
    data::log_to_file("[service_start] " + error);
    return fail(error);
  }
  Child child = std::move(spawned).value();
  auto pid = static_cast<uint32_t>(child.pid());
  data::log_to_file("[service_start] spawned pid=" + std::to_string(pid));

  if (auto written = write_pid_file(ws, pid); !written) {
    // An unrecorded backend could not be found or stopped later: end it now.
    child.kill(SIGKILL);
    // Waiting reaps the killed child so it is not left as a zombie.
    child.wait();
    return std::move(written).take_error();
  }
  {
    auto& slot = managed_child();
    std::lock_guard guard(slot.mutex);
    // The slot holds one child for all workspaces. A child of any workspace already there is
    // released before this one takes its place.
    if (slot.process) release_managed_process(std::move(*slot.process));
    slot.process = ManagedProcess{ws, std::move(child), pid};
  }

  // The caller decides what the wait is; the default sleeps half a second. Only whether the pid
  // still runs afterwards is checked, not whether the API answers.
  survival_wait(pid);
  if (is_pid_running(pid)) return build_service_status(ws, true, pid, pid_text);

  {
    auto& slot = managed_child();
    std::lock_guard guard(slot.mutex);
    // The slot is shared by all workspaces, so another start may have put its own child there
    // during the wait. That entry is left alone; only this pid is removed.
    if (slot.process && slot.process->pid == pid) {
      release_managed_process(std::move(*slot.process));
      slot.process.reset();
    }
  }
  remove_file_quietly(service_pid_file(ws));
  // Only the end is shown, masked: a huge log is not read whole. A few bytes more let the cut
  // find a character boundary.
  auto tail = read_file_tail(log_path, kLogTailBytes + 3, data::workspace_secrets(workspace));
  // If the log cannot be read the text is empty. The error still names the pid and the log path.
  std::string_view bytes = tail ? std::string_view(tail->bytes) : std::string_view();
  // Bytes of the form 10xxxxxx continue a character whose start the read cut off, and they are
  // skipped. Example: a tail beginning 0x80 0x81 'A' is shown from 'A', with no replacement
  // characters at the front.
  while (!bytes.empty() && (static_cast<unsigned char>(bytes.front()) & 0xC0) == 0x80) {
    bytes.remove_prefix(1);
  }
  std::string log_text = utf8_lossy(bytes);
  return fail(immediate_exit_message(pid, log_path, log_text));
}

}  // namespace zv::runtime
