/*
 * Keeps the requested ProcessExit behind one mutex, so it can be set and read from different
 * threads.
 */
#include "shell/process_exit.hpp"

#include <mutex>

namespace zv::shell {
namespace {

std::mutex exit_mutex;
ProcessExit requested;

}  // namespace

void set_process_exit(ProcessExit exit) {
  std::lock_guard lock(exit_mutex);
  requested = exit;
}

ProcessExit process_exit() {
  std::lock_guard lock(exit_mutex);
  return requested;
}

}  // namespace zv::shell
