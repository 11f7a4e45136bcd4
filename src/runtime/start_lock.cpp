/*
 * Takes the workspace's start lock by creating its file with O_EXCL, and the guard deletes the
 * file when it is destroyed.
 */
#include "runtime/start_lock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "runtime/run_files.hpp"

namespace zv::runtime {

LockGuard::~LockGuard() {
  // Computed again: the lock lives wherever the data root is now.
  if (!released_) remove_file_quietly(service_lock_file(workspace_id_));
}

Result<LockGuard> take_start_lock(const std::string& workspace_id) {
  std::filesystem::path lock = service_lock_file(workspace_id);
  std::error_code ec;
  // Errors are ignored here; if the folder cannot be made, the open below fails and is reported as
  // a start in progress.
  std::filesystem::create_directories(lock.parent_path(), ec);
  int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fail("另一个启动操作正在进行中，请稍候");
  ::close(fd);
  return LockGuard(workspace_id);
}

}  // namespace zv::runtime
