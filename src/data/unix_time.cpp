/*
 * Reads the system clock as whole Unix seconds and renders a seconds value as local time with its
 * UTC offset, falling back to plain decimal seconds when the local-time conversion or formatting
 * fails.
 */
#include "data/unix_time.hpp"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace zv::data {

uint64_t unix_seconds() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  // A clock set before the epoch gives a negative count, which is clamped to 0 rather than cast to
  // a huge unsigned value.
  return secs < 0 ? 0 : static_cast<uint64_t>(secs);
}

std::string log_timestamp(uint64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  if (!::localtime_r(&t, &local)) return std::to_string(seconds);
  // tm_gmtoff counts seconds east of UTC: -19800 gives -330 minutes, so sign '-', then 330/60 = 05
  // and 330%60 = 30, printed as "-05:30".
  long offset_minutes = local.tm_gmtoff / 60;
  char sign = offset_minutes < 0 ? '-' : '+';
  offset_minutes = std::labs(offset_minutes);
  char text[64];
  int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec, sign, offset_minutes / 60, offset_minutes % 60);
  return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::to_string(seconds);
}

}  // namespace zv::data
