#pragma once
// The heartbeat file the backend writes while it runs; the application only reads and deletes it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zv::runtime {

struct HeartbeatData {
  uint32_t pid = 0;
  double timestamp = 0;  // Unix seconds, may carry a fraction
  std::string phase;
  bool http_ready = false;
};

std::filesystem::path service_heartbeat_file(const std::string& workspace_id);

// None when the file is missing, unreadable or lacks `pid` or `timestamp`.
std::optional<HeartbeatData> read_heartbeat_file(const std::string& workspace_id);

// Seconds since the heartbeat, from the current whole second (negative for a future stamp).
double heartbeat_age_secs(const HeartbeatData& heartbeat);

// None without a readable heartbeat; true when it is more than 60 seconds old.
std::optional<bool> is_heartbeat_stale(const std::string& workspace_id);

void remove_heartbeat_file(const std::string& workspace_id);

}  // namespace zv::runtime
