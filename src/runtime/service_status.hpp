#pragma once
// The answer of the service commands.

#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace zv::runtime {

struct ServiceStatus {
  bool running = false;
  std::optional<uint32_t> pid;
  std::string pid_file;
  std::string heartbeat_phase;
  std::optional<bool> heartbeat_stale;  // older than 30 s
  std::optional<double> heartbeat_age_secs;
};
void to_json(Json& j, const ServiceStatus& s);

// The given facts plus what the workspace's heartbeat says.
ServiceStatus build_service_status(const std::string& workspace_id, bool running,
                                   std::optional<uint32_t> pid, const std::string& pid_file);

}  // namespace zv::runtime
