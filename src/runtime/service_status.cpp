/*
 * Builds the answer of the service commands from the caller's facts plus the workspace's heartbeat
 * file, and turns it into JSON with camelCase keys, where absent optional values become null.
 */
#include "runtime/service_status.hpp"

#include "runtime/heartbeat.hpp"

namespace zv::runtime {

namespace {

// Shown to the user as "stale"; distinct from the 60 s after which a backend counts as hung.
constexpr double kStatusStaleSecs = 30.0;

// Gives JSON null for an empty optional so the key is always present.
template <class T>
Json or_null(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

}  // namespace

void to_json(Json& j, const ServiceStatus& s) {
  j = Json{{"running", s.running},
           {"pid", or_null(s.pid)},
           {"pidFile", s.pid_file},
           {"heartbeatPhase", s.heartbeat_phase},
           {"heartbeatStale", or_null(s.heartbeat_stale)},
           {"heartbeatAgeSecs", or_null(s.heartbeat_age_secs)}};
}

ServiceStatus build_service_status(const std::string& workspace_id, bool running,
                                   std::optional<uint32_t> pid, const std::string& pid_file) {
  // With no readable heartbeat the phase stays "" and the stale flag and age stay none, which JSON
  // shows as null.
  ServiceStatus status{running, pid, pid_file, "", std::nullopt, std::nullopt};
  if (auto heartbeat = read_heartbeat_file(workspace_id)) {
    double age = heartbeat_age_secs(*heartbeat);
    status.heartbeat_phase = heartbeat->phase;
    // Strictly greater: an age of exactly 30.0 s is not stale, while 30.5 s is.
    status.heartbeat_stale = age > kStatusStaleSecs;
    status.heartbeat_age_secs = age;
  }
  return status;
}

}  // namespace zv::runtime
