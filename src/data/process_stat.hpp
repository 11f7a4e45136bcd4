#pragma once
// What /proc/<pid>/stat tells of a process: its state and its start.

#include <cstdint>
#include <optional>

namespace zv::data {

struct ProcessStat {
  char state = 0;            // 'R', 'S', ...; 'Z' a zombie, 'X' dead: both have ended
  uint64_t start_ticks = 0;  // clock ticks from boot to its start (field 22): no clock step
                             // changes it, and with the pid it names one process for good
};

// None when the process is gone or /proc cannot tell.
std::optional<ProcessStat> read_process_stat(uint32_t pid);

}  // namespace zv::data
