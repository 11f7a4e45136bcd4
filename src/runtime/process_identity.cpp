// Whether a pid runs and whether it is one of our backend processes.
#include <unistd.h>

#include "data/paths.hpp"
#include "runtime/process_control.hpp"
#include "runtime/process_info.hpp"
#include "runtime/process_root.hpp"

namespace zv::runtime {

namespace {

constexpr uint64_t kStartTimeToleranceSecs = 5;

// The wall-clock start computed from /proc moves with every clock step (NTP after a login, a
// resumed VM); the ticks since boot do not.
bool started_as_recorded(const PidFileData& record) {
  if (record.start_ticks) {
    auto ticks = process_start_ticks(record.pid);
    return !ticks || *ticks == *record.start_ticks;
  }
  if (record.started_at == 0) return true;
  auto started = process_start_epoch(record.pid);
  if (!started) return true;
  uint64_t at = record.started_at;
  uint64_t diff = *started > at ? *started - at : at - *started;
  return diff <= kStartTimeToleranceSecs;
}

}  // namespace

bool is_pid_running(uint32_t pid) {
  return process_alive(pid);
}

bool is_zelmorvin_process(uint32_t pid) {
  if (!is_pid_running(pid) || pid == static_cast<uint32_t>(::getpid())) return false;
  auto info = read_process(pid);
  if (!info || info->uid != ::getuid()) return false;
  return is_venv_backend_command(info->args) || is_server_backend_command(info->args);
}

std::optional<ProcessHandle> open_backend(uint32_t pid) {
  auto process = ProcessHandle::open(pid);
  if (!process || !is_zelmorvin_process(pid) ||
      !process_uses_root(pid, data::zelmorvin_root_dir())) {
    return std::nullopt;
  }
  // What /proc told was about the held process only if it still runs.
  if (!process->running()) return std::nullopt;
  return process;
}

std::optional<ProcessHandle> open_recorded(const PidFileData& record) {
  auto process = open_backend(record.pid);
  if (!process || !started_as_recorded(record) || !process->running()) return std::nullopt;
  return process;
}

bool is_pid_file_valid(const PidFileData& record) {
  return open_recorded(record).has_value();
}

}  // namespace zv::runtime
