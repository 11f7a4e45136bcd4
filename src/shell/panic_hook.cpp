#include "shell/panic_hook.hpp"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "data/paths.hpp"
#include "shell/crash_log.hpp"

namespace zv::shell {
namespace {

std::terminate_handler previous_terminate = nullptr;

// A signal handler may not allocate: the log path and the record's header fields are prepared
// when the hook is installed.
char crash_log_path[4096];
char record_header[8192];

std::string describe_current_exception() {
  auto current = std::current_exception();
  if (!current) return "terminate called without an active exception";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return std::string("uncaught exception: ") + e.what();
  } catch (...) {
    return "uncaught exception of unknown type";
  }
}

void on_terminate() {
  std::string message = "PANIC: " + describe_current_exception();
  std::cerr << message << std::endl;
  write_crash_log(message);
  ::signal(SIGABRT, SIG_DFL);  // recorded already; the abort below is not a second panic
  if (previous_terminate) previous_terminate();
  std::abort();
}

void on_fatal_signal(int sig) {
  char message[256];
  int n = std::snprintf(message, sizeof message, "PANIC: fatal signal %d (SIG%s)", sig,
                        sigabbrev_np(sig) ? sigabbrev_np(sig) : "?");
  if (n > 0) {
    (void)!::write(STDERR_FILENO, message, n);
    (void)!::write(STDERR_FILENO, "\n", 1);
    char record[8192 + 512];
    int len = std::snprintf(record, sizeof record, "[%ld] %s\n%s\n---\n",
                            static_cast<long>(::time(nullptr)), record_header, message);
    int fd = ::open(crash_log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0 && len > 0) {
      (void)!::write(fd, record, std::min<size_t>(len, sizeof record - 1));
      ::close(fd);
    }
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void install_panic_hook() {
  std::error_code ec;
  auto logs = data::zelmorvin_root_dir() / "logs";
  std::filesystem::create_directories(logs, ec);
  std::snprintf(crash_log_path, sizeof crash_log_path, "%s", (logs / "crash.log").c_str());
  // The header line of a record without its time stamp: "exe=… cwd=… home=…".
  std::string header = crash_record("");
  header = header.substr(header.find("] ") + 2);
  header = header.substr(0, header.find('\n'));
  std::snprintf(record_header, sizeof record_header, "%s", header.c_str());

  previous_terminate = std::set_terminate(on_terminate);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace zv::shell
