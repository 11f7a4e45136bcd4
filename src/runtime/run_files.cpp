/*
 * Reads, writes and lists the PID files that record each workspace's backend service in the run
 * folder, one zelmorvin-<workspace>.pid per workspace. write_pid_file stores a JSON record, and
 * read_pid_file also accepts a bare decimal PID. list_service_pids maps each file name back to its
 * workspace id and reads the file through read_pid_file.
 */
#include "runtime/run_files.hpp"

#include "core/decimal.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/file_helpers.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"
#include "data/strict_json.hpp"
#include "data/unix_time.hpp"
#include "runtime/process_info.hpp"

namespace zv::runtime {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPidPrefix = "zelmorvin-";
constexpr std::string_view kPidSuffix = ".pid";

}  // namespace

// Fails on a wrong type, a negative or fractional number or an overflow.
std::optional<PidFileData> parse_pid_json(std::string_view text) {
  // Only pid is required. Any other key that is present must have its exact type, or the whole
  // record is refused. Example: {"pid":42} gives pid 42, started_by "desktop", started_at 0 and no
  // start ticks, while a started_at of 1.5 fails.
  auto parsed = data::parse_json_strict(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& j = *parsed;
  PidFileData data{0, default_started_by(), 0, std::nullopt};
  auto pid = json_pid(j);
  if (!pid) return std::nullopt;
  data.pid = *pid;
  if (auto by = j.find("started_by"); by != j.end()) {
    if (!by->is_string()) return std::nullopt;
    data.started_by = by->get<std::string>();
  }
  if (auto at = j.find("started_at"); at != j.end()) {
    if (!at->is_number_unsigned()) return std::nullopt;
    data.started_at = at->get<uint64_t>();
  }
  if (auto ticks = j.find("start_ticks"); ticks != j.end()) {
    if (!ticks->is_number_unsigned()) return std::nullopt;
    data.start_ticks = ticks->get<uint64_t>();
  }
  return data;
}

std::optional<uint32_t> json_pid(const Json& object) {
  // Negative and fractional numbers fail is_number_unsigned, and 4294967296 fails the bound.
  auto pid = object.find("pid");
  if (pid == object.end() || !pid->is_number_unsigned() || pid->get<uint64_t>() > UINT32_MAX)
    return std::nullopt;
  return static_cast<uint32_t>(pid->get<uint64_t>());
}

fs::path service_pid_file(const std::string& workspace_id) {
  return data::run_dir() / ("zelmorvin-" + workspace_id + ".pid");
}

fs::path service_lock_file(const std::string& workspace_id) {
  return data::run_dir() / data::lock_file_name("zelmorvin-" + workspace_id);
}

uint64_t now_epoch_secs() {
  return data::unix_seconds();
}

std::string default_started_by() {
  return "desktop";
}

std::optional<PidFileData> read_pid_file(const std::string& workspace_id) {
  std::string text;
  if (!data::read_text_strict(service_pid_file(workspace_id), text,
                              {.max_bytes = data::kSmallFileCap})) {
    return std::nullopt;
  }
  std::string_view trimmed = trim_unicode(text);
  // A JSON record with pid 0 falls through to the bare-number parse, which rejects JSON text, so
  // it gives none. A file holding just "1234" and a newline gives pid 1234 with the default
  // fields.
  if (auto record = parse_pid_json(trimmed); record && record->pid != 0) return record;
  auto bare = parse_unsigned_decimal<uint32_t>(trimmed);
  if (!bare || *bare == 0) return std::nullopt;
  return PidFileData{*bare, default_started_by(), 0, std::nullopt};
}

Status write_pid_file(const std::string& workspace_id, uint32_t pid) {
  Json j;
  j["pid"] = pid;
  j["started_by"] = default_started_by();
  j["started_at"] = now_epoch_secs();
  // The key is added only when process_start_ticks returns a value; parse_pid_json treats it as
  // optional.
  if (auto ticks = process_start_ticks(pid)) j["start_ticks"] = *ticks;
  std::string text = to_pretty(j);
  // The sweep and the status checks read this file at any time: never let them see half of it.
  if (auto written =
          data::write_file_atomic(service_pid_file(workspace_id), text, data::new_file_mode());
      !written) {
    return fail("write pid file: " + written.error());
  }
  return {};
}

void remove_file_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

std::vector<ServicePidEntry> list_service_pids() {
  std::vector<ServicePidEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(data::run_dir(), ec);
  if (ec) return entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    // The size check keeps the prefix and suffix from overlapping. "zelmorvin-ws1.pid" gives the
    // id "ws1", and names that are not valid UTF-8 are skipped.
    if (!is_valid_utf8(name) || name.size() < kPidPrefix.size() + kPidSuffix.size() ||
        !starts_with(name, kPidPrefix) || !ends_with(name, kPidSuffix))
      continue;
    std::string id =
        name.substr(kPidPrefix.size(), name.size() - kPidPrefix.size() - kPidSuffix.size());
    // Reading through the id reaches the same file again; files that cannot be read or parsed are
    // left out.
    auto record = read_pid_file(id);
    if (!record) continue;
    entries.push_back({std::move(*record), id, path_text(it->path())});
  }
  return entries;
}

}  // namespace zv::runtime
