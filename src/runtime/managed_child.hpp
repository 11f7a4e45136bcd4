#pragma once
// MANAGED_CHILD: the one backend child this process started, shared by the service commands and
// the quit path.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/subprocess.hpp"

namespace zv::runtime {

struct ManagedProcess {
  std::string workspace_id;
  Child child;
  uint32_t pid = 0;
};

struct ManagedChildSlot {
  std::mutex mutex;
  std::optional<ManagedProcess> process;
};

ManagedChildSlot& managed_child();

// Lets go of a child without signalling it. It is still reaped once it ends, so it never
// lingers as a zombie.
void release_managed_process(ManagedProcess process);

// Whether the slot's child (locked by the caller) has ended; a failed test counts as ended.
bool managed_child_exited(ManagedProcess& process);

// Asks the backend on `port` to shut down (graceful stop), kills it through its handle when it
// still runs, and reaps it.
void stop_and_reap(ManagedProcess& process, std::optional<uint16_t> port);

}  // namespace zv::runtime
