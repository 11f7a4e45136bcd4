#include "data/app_log.hpp"

#include <string>

#include "data/file_io.hpp"
#include "data/log_lines.hpp"
#include "data/paths.hpp"
#include "data/unix_time.hpp"

namespace zv::data {

void log_to_file(std::string_view message) {
  fs::path dir = setup_logs_dir();
  (void)create_dirs(dir);
  std::string record = "[" + std::to_string(unix_seconds()) + "] " + log_line(message) + "\n";
  (void)append_file(dir / "autostart.log", record);
}

}  // namespace zv::data
