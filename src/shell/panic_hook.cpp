#include "shell/panic_hook.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "shell/crash_log.hpp"

namespace zv::shell {
namespace {

std::terminate_handler previous_terminate = nullptr;

// A signal handler may neither allocate nor resolve the data root (which reads files and may
// change while the program runs). It hands its message to a writer thread, which records it
// through `write_crash_log` like every other panic, and waits a bounded time for the answer:
// when the writer cannot finish (a crash inside the allocator), the process still ends.
constexpr size_t kMessageSize = 256;  // one message per pipe write, which is atomic
constexpr int kRecordWaitMs = 3000;
// A panic while a move holds the data root is not recorded: the process ends within a second.
constexpr std::chrono::milliseconds kLeaseWait{500};
int to_writer[2] = {-1, -1};
int from_writer[2] = {-1, -1};

void run_crash_writer() {
  char message[kMessageSize];
  while (::read(to_writer[0], message, sizeof message) == static_cast<ssize_t>(sizeof message)) {
    message[kMessageSize - 1] = '\0';
    write_crash_log(message, kLeaseWait);
    (void)!::write(from_writer[1], "x", 1);
  }
}

void start_crash_writer() {
  if (::pipe2(to_writer, O_CLOEXEC) != 0 || ::pipe2(from_writer, O_CLOEXEC) != 0) return;
  try {
    std::thread(run_crash_writer).detach();
  } catch (const std::system_error&) {
    // Without the thread, fatal signals still reach standard error.
    ::close(to_writer[1]);
    to_writer[1] = -1;
  }
}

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
  write_crash_log(message, kLeaseWait);
  ::signal(SIGABRT, SIG_DFL);  // recorded already; the abort below is not a second panic
  if (previous_terminate) previous_terminate();
  std::abort();
}

void on_fatal_signal(int sig) {
  char message[kMessageSize] = {};
  int n = std::snprintf(message, sizeof message, "PANIC: fatal signal %d (SIG%s)", sig,
                        sigabbrev_np(sig) ? sigabbrev_np(sig) : "?");
  if (n > 0) {
    (void)!::write(STDERR_FILENO, message, n);
    (void)!::write(STDERR_FILENO, "\n", 1);
    if (to_writer[1] >= 0 && ::write(to_writer[1], message, sizeof message) == sizeof message) {
      struct pollfd answer = {from_writer[0], POLLIN, 0};
      if (::poll(&answer, 1, kRecordWaitMs) == 1) {
        char ack;
        (void)!::read(from_writer[0], &ack, 1);
      }
    }
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void install_panic_hook() {
  static std::once_flag writer_started;
  std::call_once(writer_started, start_crash_writer);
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
