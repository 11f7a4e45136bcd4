#pragma once
// The one way the application starts a child: an explicit program and argument list (never a
// shell), explicit environment edits, an optional working folder, and each standard stream
// null, inherited, piped or a file. Every child is waited for by its owner.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace zv {

struct Stdio {
  enum class Kind { Null, Inherit, Pipe, File, Fd };
  Kind kind = Kind::Inherit;
  std::filesystem::path file;  // Kind::File: opened for appending (created when missing)
  int fd = -1;                 // Kind::Fd: an open descriptor of the parent, duplicated

  static Stdio null() { return {Kind::Null, {}}; }
  static Stdio inherit() { return {Kind::Inherit, {}}; }
  static Stdio pipe() { return {Kind::Pipe, {}}; }
  static Stdio append_to(std::filesystem::path p) { return {Kind::File, std::move(p)}; }
  static Stdio descriptor(int d) { return {Kind::Fd, {}, d}; }
};

struct SpawnOptions {
  std::vector<std::string> argv;  // argv[0] is the program; searched on PATH when it has no "/"
  // Applied in order over the inherited environment: a value sets, none removes.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::optional<std::filesystem::path> cwd;
  Stdio in = Stdio::null();
  Stdio out = Stdio::inherit();
  Stdio err = Stdio::inherit();
  // Killed (SIGKILL) when the program ends, however it ends: for short runs the program waits
  // for, never for services meant to outlive it.
  bool die_with_parent = false;

  SpawnOptions& set_env(std::string key, std::string value) {
    env.emplace_back(std::move(key), std::move(value));
    return *this;
  }
  SpawnOptions& remove_env(std::string key) {
    env.emplace_back(std::move(key), std::nullopt);
    return *this;
  }
};

struct ExitStatus {
  int code = 0;    // valid when signal == 0
  int signal = 0;  // the terminating signal, or 0
  bool core_dumped = false;
  bool success() const { return signal == 0 && code == 0; }
  // "exit status: 2" or "signal: 9 (SIGKILL)".
  std::string describe() const;
};

// "No such file or directory (os error 2)": the system's words and number.
std::string os_error_text(int err);

class Child {
 public:
  Child() = default;
  Child(pid_t pid, int out_fd, int err_fd) : pid_(pid), out_fd_(out_fd), err_fd_(err_fd) {}
  Child(Child&& o) noexcept;
  Child& operator=(Child&& o) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();  // closes pipes; a child still running is left running (its owner reaps it)

  pid_t pid() const { return pid_; }
  int stdout_fd() const { return out_fd_; }
  int stderr_fd() const { return err_fd_; }
  // Takes ownership of a pipe end (the caller closes it).
  int release_stdout();
  int release_stderr();

  // Reaps without blocking: the status once the child has ended, none while it runs.
  std::optional<ExitStatus> try_wait();
  ExitStatus wait();
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds timeout);
  bool running() { return !try_wait().has_value(); }
  void kill(int sig);

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::optional<ExitStatus> status_;
};

Result<Child> spawn(const SpawnOptions& options);

struct Output {
  ExitStatus status;
  std::string out;
  std::string err;
};

// Runs to the end, collecting both pipes at once so neither can fill up and block the child.
// Streams that are not piped in `options` are piped here.
Result<Output> run_capture(SpawnOptions options);

// Drains the child's piped streams into the strings until both close.
void drain_pipes(Child& child, std::string& out, std::string& err);

}  // namespace zv
