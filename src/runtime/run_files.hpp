#pragma once
// The PID file of a workspace's backend service, and the scan that finds every recorded one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace zv::runtime {

struct PidFileData {
  uint32_t pid = 0;
  // Who started the service: the application's own marker, or "external".
  std::string started_by;
  // Unix seconds when the file was written; 0: no start time recorded.
  uint64_t started_at = 0;
  // The process's start in clock ticks since boot (`start_ticks`), which a wall-clock step
  // cannot shift; none in files written without it.
  std::optional<uint64_t> start_ticks;
};

// A recorded service as the run folder lists it. The record is kept whole so that a stop can
// check that the pid still names the recorded process.
struct ServicePidEntry : PidFileData {
  std::string workspace_id;
  std::string pid_file;
};

std::filesystem::path service_pid_file(const std::string& workspace_id);
std::filesystem::path service_lock_file(const std::string& workspace_id);

uint64_t now_epoch_secs();

// The word this application records as `started_by` for the services it spawns.
std::string default_started_by();

// The JSON record alone (pid 0 included); none when the text is not one.
std::optional<PidFileData> parse_pid_json(std::string_view text);
// The JSON record, or a bare decimal PID; none for anything else and for pid 0.
std::optional<PidFileData> read_pid_file(const std::string& workspace_id);
// Records `pid` as started by this application now, with its start ticks when /proc tells
// them; the file's mode is 0666 less the umask. The run folder must exist.
Status write_pid_file(const std::string& workspace_id, uint32_t pid);
// Deletes a PID file; a missing file is fine.
void remove_file_quietly(const std::filesystem::path& path);

// The object's `pid` as an unsigned 32-bit number; none when missing or of another kind.
std::optional<uint32_t> json_pid(const Json& object);

// Every readable PID file in <root>/run, in directory order.
std::vector<ServicePidEntry> list_service_pids();

}  // namespace zv::runtime
