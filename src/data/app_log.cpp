#include "data/app_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "data/paths.hpp"

namespace zv::data {

void log_to_file(std::string_view message) {
  fs::path dir = setup_logs_dir();
  std::error_code ec;
  fs::create_directories(dir, ec);

  auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  std::string record = "[" + std::to_string(secs < 0 ? 0 : secs) + "] ";
  record.append(message);
  record += '\n';

  int fd = ::open((dir / "autostart.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  (void)!::write(fd, record.data(), record.size());
  ::close(fd);
}

}  // namespace zv::data
