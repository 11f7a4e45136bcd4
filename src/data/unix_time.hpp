#pragma once

#include <cstdint>

namespace zv::data {

// Whole seconds since the Unix epoch; 0 when the clock reads earlier.
uint64_t unix_seconds();

}  // namespace zv::data
