#include "shell/crash_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "core/home.hpp"
#include "core/utf8.hpp"
#include "data/paths.hpp"
#include "data/real_dirs.hpp"

namespace zv::shell {

namespace fs = std::filesystem;

std::string crash_record(const std::string& message) {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  std::string exe_text = ec ? "<unknown>" : path_text(exe);
  fs::path cwd = fs::current_path(ec);
  std::string cwd_text = ec ? "<unknown>" : path_text(cwd);
  auto home = home_dir();
  std::string home_text = home ? path_text(*home) : "<None>";
  return "[" + std::to_string(secs < 0 ? 0 : secs) + "] exe=" + exe_text + " cwd=" + cwd_text +
         " home=" + home_text + "\n" + message + "\n---\n";
}

void write_crash_log(const std::string& message) {
  auto logs = data::real_dir_under_root("logs");
  if (!logs) return;
  std::string record = crash_record(message);
  int fd = ::open((*logs / "crash.log").c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) return;
  (void)!::write(fd, record.data(), record.size());
  ::close(fd);
}

}  // namespace zv::shell
