#pragma once
// Starting a workspace's backend service as a child of the application.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "runtime/service_status.hpp"

namespace zv::runtime {

// What the start does between spawning the child (its pid is passed) and checking that it still
// runs.
using SurvivalWait = std::function<void(uint32_t pid)>;

// The usual survival wait: half a second.
void wait_half_a_second(uint32_t pid);

// Starts the backend of `workspace_id`, or reports the one that already runs. Returns once the
// child has survived `survival_wait`; readiness of its HTTP API is not awaited.
Result<ServiceStatus> zelmorvin_service_start(
    const std::string& venv_dir, const std::string& workspace_id,
    const SurvivalWait& survival_wait = wait_half_a_second);

// The error of a child that ended during the survival wait: its pid, where its log is and the
// last 6000 bytes of `log_text` (cut at a character boundary).
std::string immediate_exit_message(uint32_t pid, const std::filesystem::path& log,
                                   std::string_view log_text);

}  // namespace zv::runtime
