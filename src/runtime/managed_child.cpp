#include "runtime/managed_child.hpp"

#include <signal.h>

#include <thread>

#include "runtime/process_control.hpp"

namespace zv::runtime {

ManagedChildSlot& managed_child() {
  static ManagedChildSlot slot;
  return slot;
}

void release_managed_process(ManagedProcess process) {
  if (process.child.try_wait()) return;
  std::thread([child = std::move(process.child)]() mutable { child.wait(); }).detach();
}

bool managed_child_exited(ManagedProcess& process) {
  return process.child.try_wait().has_value();
}

void stop_and_reap(ManagedProcess& process, std::optional<uint16_t> port) {
  // Our own child keeps its pid until it is reaped below: no other process can take it.
  if (auto held = ProcessHandle::open(process.pid)) (void)graceful_stop(*held, port);
  process.child.kill(SIGKILL);
  process.child.wait();
}

}  // namespace zv::runtime
