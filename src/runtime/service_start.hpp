#pragma once
// Starting a workspace's backend service as a child of the application.

#include <string>

#include "core/result.hpp"
#include "runtime/service_status.hpp"

namespace zv::runtime {

// Starts the backend of `workspace_id`, or reports the one that already runs. Returns once the
// child has survived its first half second; readiness of its HTTP API is not awaited.
Result<ServiceStatus> zelmorvin_service_start(const std::string& venv_dir,
                                              const std::string& workspace_id);

}  // namespace zv::runtime
