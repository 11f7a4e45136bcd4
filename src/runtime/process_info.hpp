#pragma once
// What /proc tells about a process: its owner, argument list and start time, and whether its
// argument list is the backend's.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::runtime {

struct ProcessInfo {
  uint32_t pid = 0;
  uid_t uid = 0;  // real user
  std::vector<std::string> args;
};

// One process; none when it is gone, unreadable or a zombie (which has no argument list).
std::optional<ProcessInfo> read_process(uint32_t pid);

// Every process visible in /proc, in pid order, as `read_process` sees it.
std::vector<ProcessInfo> list_processes();

// Clock ticks from boot to the start of the process (field 22 of /proc/<pid>/stat): unlike a
// wall-clock time, a clock step cannot change it. None when /proc cannot tell.
std::optional<uint64_t> process_start_ticks(uint32_t pid);
// Unix seconds when the process started; none when /proc cannot tell.
std::optional<uint64_t> process_start_epoch(uint32_t pid);

// Whether the process exists and has not ended (a zombie has ended).
bool process_alive(uint32_t pid);

// `… -m zelmorvin.main … serve …`: the backend run from a virtual environment.
bool is_venv_backend_command(const std::vector<std::string>& args);
// `…/zelmorvin-server serve`: the shipped server executable.
bool is_server_backend_command(const std::vector<std::string>& args);

}  // namespace zv::runtime
