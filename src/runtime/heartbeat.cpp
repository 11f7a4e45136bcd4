/*
 * Reads the heartbeat file that the backend keeps in a workspace's data folder, checks every field
 * strictly, and judges liveness by the file's age. read_heartbeat_file feeds both
 * heartbeat_age_secs and is_heartbeat_stale, so any file it refuses counts as having no heartbeat.
 * Deleting the file is separate and quiet.
 */
#include "runtime/heartbeat.hpp"

#include "core/json.hpp"
#include "data/file_helpers.hpp"
#include "data/paths.hpp"
#include "data/strict_json.hpp"
#include "runtime/run_files.hpp"

namespace zv::runtime {

namespace {

// The check in is_heartbeat_stale is strict, so an age of exactly 60 seconds still counts as
// fresh.
constexpr double kLivenessStaleSecs = 60.0;

}  // namespace

std::filesystem::path service_heartbeat_file(const std::string& workspace_id) {
  return data::workspace_dir(workspace_id) / "data" / "backend.heartbeat";
}

std::optional<HeartbeatData> read_heartbeat_file(const std::string& workspace_id) {
  std::string text;
  // The read stops at the small-file cap, so an oversized file is treated like a missing one and
  // gives none.
  if (!data::read_text_strict(service_heartbeat_file(workspace_id), text,
                              {.max_bytes = data::kSmallFileCap})) {
    return std::nullopt;
  }
  auto parsed = data::parse_json_strict(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& j = *parsed;
  HeartbeatData heartbeat;
  auto pid = json_pid(j);
  // json_pid decides what a valid pid is; without one the whole heartbeat is refused.
  if (!pid) return std::nullopt;
  heartbeat.pid = *pid;
  auto timestamp = j.find("timestamp");
  if (timestamp == j.end() || !timestamp->is_number()) return std::nullopt;
  heartbeat.timestamp = timestamp->get<double>();
  // An absent key keeps the default (empty phase, http_ready false), but a present key of the
  // wrong type rejects the whole file.
  if (auto phase = j.find("phase"); phase != j.end()) {
    if (!phase->is_string()) return std::nullopt;
    heartbeat.phase = phase->get<std::string>();
  }
  if (auto ready = j.find("http_ready"); ready != j.end()) {
    if (!ready->is_boolean()) return std::nullopt;
    heartbeat.http_ready = ready->get<bool>();
  }
  return heartbeat;
}

double heartbeat_age_secs(const HeartbeatData& heartbeat) {
  // Whole current seconds minus a possibly fractional stamp: a time of 1000 and a stamp of 999.4
  // give 0.6.
  return static_cast<double>(now_epoch_secs()) - heartbeat.timestamp;
}

std::optional<bool> is_heartbeat_stale(const std::string& workspace_id) {
  auto heartbeat = read_heartbeat_file(workspace_id);
  if (!heartbeat) return std::nullopt;
  return heartbeat_age_secs(*heartbeat) > kLivenessStaleSecs;
}

void remove_heartbeat_file(const std::string& workspace_id) {
  remove_file_quietly(service_heartbeat_file(workspace_id));
}

}  // namespace zv::runtime
