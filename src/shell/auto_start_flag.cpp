/*
 * Defines the shared flag for the launch-time backend start, initially false.
 */
#include "shell/auto_start_flag.hpp"

namespace zv::shell {

std::atomic<bool> AUTO_START_IN_PROGRESS{false};

}  // namespace zv::shell
