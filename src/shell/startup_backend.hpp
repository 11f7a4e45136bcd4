#pragma once
// The backend side of the start-up: stale run files, the version check of a backend that is
// already answering, and the auto-start of the current workspace's backend.

#include <cstdint>
#include <optional>
#include <string>

#include "shell/start_notice.hpp"

namespace zv::shell {

// Settles a move of the data root that an earlier run was killed in: what to tell of it, none
// when no move was left.
std::optional<StartNotice> settle_killed_move();
// Deletes stale start locks; cleans up recorded services that are dead or whose heartbeat
// stopped.
void reconcile_run_files();
// Both, in that order, the settling's notice kept for the page's first read.
void startup_reconcile();

enum class VersionCheck : uint8_t {
  NoAnswer = 0,  // start the backend
  Keep = 1,      // a backend answers and stays
  Stopped = 2,   // an older backend answered and was stopped: start the new one
};

// Asks the backend on `port` for its version and replaces it when it is not this version.
VersionCheck startup_version_check(const std::string& app_version, uint16_t port);

// Every leading "v" removed.
std::string strip_version_prefix(std::string version);

// Starts the current workspace's backend on a thread of its own when the version check asks
// for it, with AUTO_START_IN_PROGRESS set while it runs.
void start_backend_if_needed(const std::string& app_version);

}  // namespace zv::shell
