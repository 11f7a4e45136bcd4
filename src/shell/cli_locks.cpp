/*
 * Serialises command-line registration work with exclusive file locks: both entry points build a
 * lock-file path and hand it to take_turn, which waits at most `wait` and turns a lock still held
 * elsewhere into a retry-later failure. The profile lock first creates its two cache folders,
 * parent before child, because mkdir makes only one level at a time.
 */
#include "shell/cli_locks.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/owned_places.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;

// The lock of `file`, or the answer that another registration holds it.
Result<data::FileLock> take_turn(const fs::path& file, std::chrono::milliseconds wait) {
  ZV_TRY(lock, data::FileLock::acquire_within(file, data::FileLock::Mode::Exclusive, wait));
  // An empty lock, as opposed to an error, is a wait that ran out while another holder kept it; it
  // becomes the busy message.
  if (!lock) return fail("另一个 CLI 命令的注册或注销正在进行，请稍后重试");
  return std::move(*lock);
}

}  // namespace

Result<data::FileLock> lock_cli_work(const fs::path& root, std::chrono::milliseconds wait) {
  return take_turn(root / data::kCliConfigName, wait);
}

Result<data::FileLock> lock_shell_profiles(const fs::path& home, std::chrono::milliseconds wait) {
  const fs::path cache = home / ".cache";
  const fs::path folder = cache / "zelmorvin-velsario";
  for (const fs::path& dir : {cache, folder}) {
    // EEXIST is accepted, so a folder an earlier call made is reused as it is and its mode is left
    // unchanged.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      return fail("创建 " + path_text(dir) + " 失败: " + os_error_text(errno));
    }
  }
  return take_turn(folder / "shell-profiles", wait);
}

}  // namespace zv::shell
