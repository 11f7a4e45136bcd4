#include "runtime/managed_child.hpp"

#include <thread>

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

}  // namespace zv::runtime
