#pragma once
// The desktop layer's trace on standard error (ZELMORVIN_IPC_TRACE=1): page calls and replies,
// window visibility and tray activity, for the end-to-end test and for debugging.

#include <string>

namespace zv::platform {

void trace(const std::string& line);

}  // namespace zv::platform
