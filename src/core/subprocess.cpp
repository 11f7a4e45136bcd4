/*
 * Starts child processes from SpawnOptions and tracks them through Child. spawn rejects NUL bytes,
 * turns each standard stream into an open or dup2 action, builds the environment and resolves the
 * program on PATH, then launches with posix_spawn. With die_with_parent it launches with a fork
 * instead, and an exec failure comes back over a close-on-exec pipe. Child owns the parent's read
 * ends of the output pipes and caches the exit status once reaped. run_capture pipes both outputs,
 * drains them together, then waits.
 */
#include "core/subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <thread>

extern char** environ;

namespace zv {

// sigabbrev_np gives the name without "SIG", so the prefix is added here; a signal it does not
// name keeps only its number.
std::string ExitStatus::describe() const {
  if (signal == 0) return "exit status: " + std::to_string(code);
  const char* abbrev = sigabbrev_np(signal);
  std::string s = "signal: " + std::to_string(signal);
  if (abbrev) s += std::string(" (SIG") + abbrev + ")";
  if (core_dumped) s += " (core dumped)";
  return s;
}

std::string os_error_text(int err) {
  return std::string(strerrordesc_np(err) ? strerrordesc_np(err) : "Unknown error") +
         " (os error " + std::to_string(err) + ")";
}

namespace {

// Only a normal exit and a termination by signal are decoded; any other status yields the default,
// code 0 with no signal.
ExitStatus from_wait_status(int ws) {
  ExitStatus s;
  if (WIFEXITED(ws)) {
    s.code = WEXITSTATUS(ws);
  } else if (WIFSIGNALED(ws)) {
    s.signal = WTERMSIG(ws);
    s.core_dumped = WCOREDUMP(ws);
  }
  return s;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Environment block: inherited variables with the edits applied in order.
std::vector<std::string> build_env(const SpawnOptions& o) {
  // vars holds each name's current value and order records names as first seen, so inherited
  // variables keep their order, new ones follow, and removed ones are left out when the block is
  // written.
  std::map<std::string, std::string> vars;
  std::vector<std::string> order;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq == std::string::npos) continue;
    std::string k = kv.substr(0, eq);
    if (!vars.count(k)) order.push_back(k);
    vars[k] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : o.env) {
    if (v) {
      if (!vars.count(k)) order.push_back(k);
      vars[k] = *v;
    } else {
      vars.erase(k);
    }
  }
  std::vector<std::string> out;
  for (const auto& k : order) {
    if (auto it = vars.find(k); it != vars.end()) out.push_back(k + "=" + it->second);
  }
  return out;
}

struct Actions {
  posix_spawn_file_actions_t fa;
  Actions() { posix_spawn_file_actions_init(&fa); }
  ~Actions() { posix_spawn_file_actions_destroy(&fa); }
};

// One descriptor the child sets up before it runs the program: `from_fd` duplicated onto
// `target`, or `path` opened there.
struct FdAction {
  int target;
  int from_fd = -1;
  const char* path = nullptr;
  int flags = 0;
};

// Everything the child needs, prepared before it starts: after a fork only system calls run.
struct ChildLaunch {
  const char* program;
  char* const* argv;
  char* const* envp;
  const std::vector<FdAction>& fd_actions;
  const char* cwd;  // null: the parent's
};

// Registers every descriptor action, then the folder change, then the closing of every descriptor
// from 3 up, and spawns. The first failing call stops the chain and its error number is returned,
// 0 on success. The child runs the actions in that order, so the standard streams are in place
// before the rest is closed.
int posix_spawn_child(const ChildLaunch& launch, pid_t& pid) {
  Actions actions;
  int rc = 0;
  for (const FdAction& a : launch.fd_actions) {
    if (rc) break;
    rc = a.path ? posix_spawn_file_actions_addopen(&actions.fa, a.target, a.path, a.flags, 0644)
                : posix_spawn_file_actions_adddup2(&actions.fa, a.from_fd, a.target);
  }
  if (!rc && launch.cwd) rc = posix_spawn_file_actions_addchdir_np(&actions.fa, launch.cwd);
  if (!rc) rc = posix_spawn_file_actions_addclosefrom_np(&actions.fa, 3);
  if (!rc) rc = posix_spawn(&pid, launch.program, &actions.fa, nullptr, launch.argv, launch.envp);
  return rc;
}

// The child's side of `fork_child`: system calls only. A failure is reported on `report`.
[[noreturn]] void run_forked_child(const ChildLaunch& launch, pid_t parent, int report) {
  // err holds the first failing errno; once it is set, every later step is skipped and it is
  // written to `report`.
  int err = 0;
  // Killed when the thread that started it ends, the program included; and when the parent
  // ended before this line ran, it must not start at all.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) err = errno;
  // A parent process that already ended means the child was reparented, so getppid differs and it
  // exits at once.
  if (!err && ::getppid() != parent) ::_exit(127);
  for (const FdAction& a : launch.fd_actions) {
    if (err) break;
    // An opened file is made close-on-exec at once; only its dup2 copy on the target, which never
    // carries the flag, reaches the program.
    int fd = a.path ? ::open(a.path, a.flags | O_CLOEXEC, 0644) : a.from_fd;
    if (fd < 0) {
      err = errno;
    } else if (fd == a.target) {
      if (::fcntl(fd, F_SETFD, 0) != 0) err = errno;  // kept across the exec
    } else {
      if (::dup2(fd, a.target) < 0) err = errno;
      if (a.path) ::close(fd);
    }
  }
  if (!err && launch.cwd && ::chdir(launch.cwd) != 0) err = errno;
  // Nothing else of the parent's reaches the program; the report pipe closes at the exec, which
  // tells the parent that the program runs.
  const unsigned keep = static_cast<unsigned>(report);
  // Closes 3 to report-1 and report+1 upward, so only `report` stays open past this point. With
  // report at 3 the first range is empty and skipped.
  if (!err &&
      ((keep > 3 && ::close_range(3, keep - 1, 0) != 0) || ::close_range(keep + 1, ~0U, 0) != 0)) {
    err = errno;
  }
  if (!err) {
    ::execve(launch.program, launch.argv, launch.envp);
    err = errno;
  }
  (void)!::write(report, &err, sizeof err);
  ::_exit(127);
}

// Like posix_spawn, for a child that must not outlive the program: only a fork lets the child
// set its parent-death signal before the program runs.
int fork_child(const ChildLaunch& launch, pid_t& pid) {
  // Returns 0 once the program runs, else the errno of the step that failed; a failed child is
  // reaped before that errno is returned.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  pid_t parent = ::getpid();
  pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    return err;
  }
  if (pid == 0) run_forked_child(launch, parent, report[1]);
  ::close(report[1]);
  int err = 0;
  ssize_t n;
  do {
    // Blocks until the child writes its errno or the exec closes the last write end; the parent's
    // copy was closed just above so that end of file can come.
    n = ::read(report[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n != static_cast<ssize_t>(sizeof err)) return 0;  // the exec closed the pipe: running
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return err;
}

}  // namespace

Child::Child(Child&& o) noexcept {
  *this = std::move(o);
}

// Closes this object's pipe ends, but not its process, before taking the other's. The other is
// left with pid -1, so its destructor and waits do nothing.
Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    close_fd(out_fd_);
    close_fd(err_fd_);
    pid_ = std::exchange(o.pid_, -1);
    out_fd_ = std::exchange(o.out_fd_, -1);
    err_fd_ = std::exchange(o.err_fd_, -1);
    status_ = std::exchange(o.status_, std::nullopt);
  }
  return *this;
}

Child::~Child() {
  close_fd(out_fd_);
  close_fd(err_fd_);
}

int Child::release_stdout() {
  return std::exchange(out_fd_, -1);
}
int Child::release_stderr() {
  return std::exchange(err_fd_, -1);
}

// A cached status is returned without asking the system again, because a reaped pid may be reused.
// A Child with no process reads as ended with status 0. waitpid returning 0 means still running,
// and status_ stays empty.
std::optional<ExitStatus> Child::try_wait() {
  if (status_) return status_;
  if (pid_ <= 0) return ExitStatus{};
  int ws = 0;
  pid_t r = ::waitpid(pid_, &ws, WNOHANG);
  if (r == pid_) {
    status_ = from_wait_status(ws);
  } else if (r < 0 && errno == ECHILD) {
    status_ = ExitStatus{};  // reaped elsewhere: it is gone all the same
  }
  return status_;
}

ExitStatus Child::wait() {
  if (status_) return *status_;
  if (pid_ <= 0) return ExitStatus{};
  int ws = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &ws, 0);
  } while (r < 0 && errno == EINTR);
  status_ = r == pid_ ? from_wait_status(ws) : ExitStatus{};
  return *status_;
}

// Polls every 10 ms, so an end is seen up to about 10 ms late; a zero timeout still checks once.
std::optional<ExitStatus> Child::wait_for(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto s = try_wait()) return s;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Signals only a child not yet reaped, since a reaped pid may already name another process.
void Child::kill(int sig) {
  if (pid_ > 0 && !try_wait()) ::kill(pid_, sig);
}

Result<Child> spawn(const SpawnOptions& o) {
  if (o.argv.empty()) return fail("empty command line");
  // The system ends every argument and variable at a NUL: the child would see a shorter one.
  for (const auto& a : o.argv) {
    if (a.find('\0') != std::string::npos) return fail("an argument contains a NUL character");
  }
  for (const auto& [key, value] : o.env) {
    if (key.find('\0') != std::string::npos || (value && value->find('\0') != std::string::npos))
      return fail("an environment variable contains a NUL character");
  }
  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  auto cleanup = [&] {
    for (int* p : {out_pipe, err_pipe}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
  };
  std::vector<FdAction> fd_actions;
  // Adds the child's action for one standard stream and returns 0 or an errno. A pipe's child end
  // is the read end for stdin and the write end for the outputs. Both pipe ends are close-on-exec,
  // so the parent's copies never reach the program.
  auto setup = [&](const Stdio& s, int target, int(&p)[2], int flags) -> int {
    switch (s.kind) {
      case Stdio::Kind::Inherit:
        return 0;
      case Stdio::Kind::Null:
        fd_actions.push_back({target, -1, "/dev/null", flags});
        return 0;
      case Stdio::Kind::File:
        fd_actions.push_back({target, -1, s.file.c_str(), O_WRONLY | O_CREAT | O_APPEND});
        return 0;
      case Stdio::Kind::Fd:
        fd_actions.push_back({target, s.fd});
        return 0;
      case Stdio::Kind::Pipe:
        if (::pipe2(p, O_CLOEXEC) != 0) return errno;
        fd_actions.push_back({target, target == 0 ? p[0] : p[1]});
        return 0;
    }
    return 0;
  };
  int in_pipe[2] = {-1, -1};
  int rc = setup(o.in, 0, in_pipe, O_RDONLY);
  close_fd(in_pipe[0]);
  close_fd(in_pipe[1]);
  if (!rc) rc = setup(o.out, 1, out_pipe, O_WRONLY);
  if (!rc) rc = setup(o.err, 2, err_pipe, O_WRONLY);
  if (rc) {
    cleanup();
    return fail(os_error_text(rc));
  }

  std::vector<std::string> env = build_env(o);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = o.argv;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The program is looked up on the PATH of the child's environment, as a shell would.
  std::string program = args[0];
  if (program.find('/') == std::string::npos) {
    std::string path = "/usr/local/bin:/usr/bin:/bin";
    for (auto& e : env) {
      if (e.rfind("PATH=", 0) == 0) path = e.substr(5);
    }
    size_t start = 0;
    for (;;) {
      size_t end = path.find(':', start);
      // An empty entry means the current folder. With PATH "/opt/x:/bin" and "ls", /opt/x/ls is
      // tried, then /bin/ls. Without an executable match, program stays the bare name and is used
      // as given.
      std::string dir = path.substr(start, end == std::string::npos ? end : end - start);
      std::string candidate = (dir.empty() ? "." : dir) + "/" + args[0];
      if (::access(candidate.c_str(), X_OK) == 0) {
        program = candidate;
        break;
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }

  ChildLaunch launch{program.c_str(), argv.data(), envp.data(), fd_actions,
                     o.cwd ? o.cwd->c_str() : nullptr};
  pid_t pid = -1;
  rc = o.die_with_parent ? fork_child(launch, pid) : posix_spawn_child(launch, pid);
  if (rc) {
    cleanup();
    return fail(os_error_text(rc));
  }
  // The parent's write ends are closed so the read ends reach end of file once the child's copies
  // close.
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  return Child(pid, out_pipe[0], err_pipe[0]);
}

// Reads both pipes in one poll loop, so a child blocked writing to one stream is never stuck while
// the other is read. A stream is dropped on end of file or on a read error other than EINTR. A
// poll failure other than EINTR ends the loop, and both descriptors are closed before returning.
void drain_pipes(Child& child, std::string& out, std::string& err) {
  int fds[2] = {child.release_stdout(), child.release_stderr()};
  std::string* sinks[2] = {&out, &err};
  char buf[65536];
  while (fds[0] >= 0 || fds[1] >= 0) {
    pollfd p[2];
    int n = 0;
    int which[2];
    for (int i = 0; i < 2; ++i) {
      if (fds[i] >= 0) {
        p[n] = {fds[i], POLLIN, 0};
        which[n++] = i;
      }
    }
    if (::poll(p, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < n; ++k) {
      // POLLHUP and POLLERR are read too, so the read returns 0 or an error and the stream is
      // closed instead of being polled again.
      if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      int i = which[k];
      ssize_t r = ::read(fds[i], buf, sizeof buf);
      if (r > 0) {
        sinks[i]->append(buf, static_cast<size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        close_fd(fds[i]);
      }
    }
  }
  close_fd(fds[0]);
  close_fd(fds[1]);
}

Result<Output> run_capture(SpawnOptions o) {
  o.out = Stdio::pipe();
  o.err = Stdio::pipe();
  ZV_TRY(child, spawn(o));
  Output result;
  drain_pipes(child, result.out, result.err);
  result.status = child.wait();
  return result;
}

}  // namespace zv
