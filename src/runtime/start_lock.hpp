#pragma once
// The start lock: an empty file that exists while one start of a workspace is in progress,
// within this process and across processes.

#include <string>

#include "core/result.hpp"

namespace zv::runtime {

// Holding one means holding the lock; destroying it deletes the lock file.
class LockGuard {
 public:
  explicit LockGuard(std::string workspace_id) : workspace_id_(std::move(workspace_id)) {}
  LockGuard(LockGuard&& other) noexcept : workspace_id_(std::move(other.workspace_id_)) {
    other.released_ = true;
  }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
  LockGuard& operator=(LockGuard&&) = delete;
  ~LockGuard();

 private:
  std::string workspace_id_;
  bool released_ = false;
};

// Creates the lock file exclusively; any failure means another start holds it.
Result<LockGuard> take_start_lock(const std::string& workspace_id);

}  // namespace zv::runtime
