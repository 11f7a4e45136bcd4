// Part of the end-to-end test program only: ZV_TEST_SHUTDOWN_GRACE_MS sets how long a quit
// waits for a backend that accepted the shutdown request, so a test that acts while the quit
// waits states the window it needs instead of borrowing the program's own.
#include <chrono>
#include <cstdlib>
#include <string>

#include "runtime/process_control.hpp"

namespace {

const bool kGraceApplied = [] {
  const char* text = std::getenv("ZV_TEST_SHUTDOWN_GRACE_MS");
  if (text && *text) zv::runtime::set_shutdown_grace(std::chrono::milliseconds(std::stoll(text)));
  return true;
}();

}  // namespace
