#include "shell/crash_log.hpp"

#include <filesystem>
#include <system_error>

#include "core/home.hpp"
#include "core/utf8.hpp"
#include "data/file_io.hpp"
#include "data/masking/masking.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"
#include "data/real_dirs.hpp"
#include "data/unix_time.hpp"

namespace zv::shell {

namespace fs = std::filesystem;

std::string crash_record(const std::string& message) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  std::string exe_text = ec ? "<unknown>" : path_text(exe);
  fs::path cwd = fs::current_path(ec);
  std::string cwd_text = ec ? "<unknown>" : path_text(cwd);
  auto home = home_dir();
  std::string home_text = home ? path_text(*home) : "<None>";
  // Each field on its own line as the record's layout says: a line break inside one (a folder
  // name, an exception's text) is escaped and cannot forge a record.
  return "[" + data::log_timestamp() + "] exe=" + data::escape_controls(exe_text) +
         " cwd=" + data::escape_controls(cwd_text) + " home=" + data::escape_controls(home_text) +
         "\n" + data::log_line(message) + "\n---\n";
}

void write_crash_log(const std::string& message, std::chrono::milliseconds wait) {
  auto lease = data::RootLease::for_writer(wait);
  if (!lease) return;
  auto logs = data::real_dir_under_root(data::kLogsDirName);
  if (!logs) return;
  (void)data::append_file(*logs / data::kCrashLogName, crash_record(message));
}

}  // namespace zv::shell
