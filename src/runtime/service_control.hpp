#pragma once
// Stop, status and liveness of a workspace's backend service.

#include <string>

#include "core/result.hpp"
#include "runtime/service_status.hpp"

namespace zv::runtime {

// Stops the managed child or the recorded process, removes the run files and waits up to 10 s
// for the port to become free.
Result<ServiceStatus> zelmorvin_service_stop(const std::string& workspace_id);

// Reports the service; a dead managed child or an invalid PID file is cleaned up.
Result<ServiceStatus> zelmorvin_service_status(const std::string& workspace_id);

// Whether the service lives; a recorded backend whose heartbeat is over 60 s old is stopped.
Result<bool> zelmorvin_check_pid_alive(const std::string& workspace_id);

}  // namespace zv::runtime
