#pragma once
// One-time schema upgrade of state.json, run once per process at start-up.

#include <filesystem>

#include "core/result.hpp"

namespace zv::data {

// Brings `state_file` to schema version 1. Version 0 is first copied to
// `<root>/state.json.backup-v0`. Unknown keys are kept; keys are written in byte order.
Status run_migrations(const std::filesystem::path& state_file, const std::filesystem::path& root);

// `run_migrations` on the data root in use, holding the root lease.
Status migrate_state_file();

}  // namespace zv::data
