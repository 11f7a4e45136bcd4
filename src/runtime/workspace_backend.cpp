/*
 * Refuses to change a workspace's files while a backend may be writing into its folder. It gathers
 * the workspace's recorded service, when its PID file is valid and the process still runs, and
 * every backend process of the data root whose working folder is the workspace folder or below it.
 * When any is found, it fails with their names.
 */
#include "runtime/workspace_backend.hpp"

#include <sys/stat.h>

#include "data/contained_path.hpp"
#include "data/paths.hpp"
#include "runtime/backend_names.hpp"
#include "runtime/process_control.hpp"
#include "runtime/run_files.hpp"

namespace zv::runtime {

namespace fs = std::filesystem;

namespace {

// The process's working folder is `dir` or lies below it.
bool works_in(uint32_t pid, const fs::path& dir) {
  const fs::path cwd = fs::path("/proc") / std::to_string(pid) / "cwd";
  struct stat a, b;
  // Equal device and inode match the same folder even when the two paths differ through links.
  // This test covers only equality; lying below is checked by path.
  if (::stat(cwd.c_str(), &a) == 0 && ::stat(dir.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino) {
    return true;
  }
  std::error_code ec;
  // The /proc cwd link holds the resolved path, and weakly_canonical resolves the links in dir, so
  // both compare as real paths. Any read error counts as not working in dir.
  fs::path real_cwd = fs::read_symlink(cwd, ec);
  if (ec) return false;
  fs::path real_dir = fs::weakly_canonical(dir, ec);
  return !ec && data::lies_below(real_cwd, real_dir);
}

}  // namespace

Status refuse_while_workspace_backend_runs(const std::string& id, const fs::path& dir) {
  BackendNames running;
  if (auto record = read_pid_file(id); record && is_pid_file_valid(*record)) {
    running.add_recorded(id, record->pid);
  }
  for (const auto& process : backends_of_root(data::zelmorvin_root_dir())) {
    if (works_in(process.pid(), dir)) running.add_process(process.pid());
  }
  if (running.empty()) return {};
  return fail(
      "后台服务仍在使用该工作区，恢复会覆盖它正在写入的文件，并丢失它之后写入的数据。\n\n"
      "请先在“状态面板”点击“停止服务”，确认状态变为“未运行”后再恢复。\n\n仍在运行的进程：" +
      running.text());
}

}  // namespace zv::runtime
