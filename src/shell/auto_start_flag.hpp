#pragma once

#include <atomic>

namespace zv::shell {

// Set while the backend start begun at launch is still running.
extern std::atomic<bool> AUTO_START_IN_PROGRESS;

}  // namespace zv::shell
