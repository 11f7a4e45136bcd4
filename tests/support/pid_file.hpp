#pragma once
// PID files written by tests for processes the test started.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/json.hpp"
#include "data/file_helpers.hpp"
#include "runtime/process_info.hpp"
#include "runtime/run_files.hpp"

namespace zv::test {

// Records `pid` as the service of `workspace_id` with the process's real start time, as the
// application records the child it has just spawned, however long ago the test spawned it.
inline void record_service(const std::string& workspace_id, uint32_t pid,
                           const std::string& started_by = runtime::default_started_by()) {
  Json record{{"pid", pid}, {"started_by", started_by}};
  if (auto started = runtime::process_start_epoch(pid)) record["started_at"] = *started;
  std::filesystem::create_directories(runtime::service_pid_file(workspace_id).parent_path());
  ASSERT_TRUE(data::write_file_atomic(runtime::service_pid_file(workspace_id), record.dump()));
}

// How a refusal names a running backend: "w1 (PID=123)" once recorded as the service of
// `workspace_id` (recorded here when `recorded`), "PID=123" when only found running.
inline std::string running_backend_item(const std::string& workspace_id, uint32_t pid,
                                        bool recorded) {
  std::string item = "PID=" + std::to_string(pid);
  if (!recorded) return item;
  record_service(workspace_id, pid);
  return workspace_id + " (" + item + ")";
}

}  // namespace zv::test
