/*
 * Prints "[ipc]"-prefixed lines to standard error only when ZELMORVIN_IPC_TRACE is set, non-empty
 * and not "0"; the variable is read once, at the first trace.
 */
#include "platform/ipc_trace.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace zv::platform {

namespace {

bool ipc_trace() {
  static const bool on = [] {
    const char* v = std::getenv("ZELMORVIN_IPC_TRACE");
    return v && *v && std::string_view(v) != "0";
  }();
  return on;
}

}  // namespace

void trace(const std::string& line) {
  if (!ipc_trace()) return;
  std::fprintf(stderr, "[ipc] %s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace zv::platform
