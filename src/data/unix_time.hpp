#pragma once

#include <cstdint>
#include <string>

namespace zv::data {

// Whole seconds since the Unix epoch; 0 when the clock reads earlier.
uint64_t unix_seconds();

// The time of a log record as people read it: local time with its offset from UTC, to the
// second ("2026-12-14T18:19:50+08:00"); the epoch when the clock reads earlier.
std::string log_timestamp(uint64_t seconds = unix_seconds());

}  // namespace zv::data
