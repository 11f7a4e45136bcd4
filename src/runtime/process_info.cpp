/*
 * Reads /proc afresh on every call and caches nothing. `read_process` combines the NUL-split
 * cmdline with the real uid from the status file, and `list_processes` applies it to each numeric
 * /proc entry in pid order. Start ticks come from the stat parser. The start epoch adds those
 * ticks, turned into whole seconds, to the boot time from /proc/stat. The two command matchers
 * inspect only the argument list.
 */
#include "runtime/process_info.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "core/decimal.hpp"
#include "core/text.hpp"
#include "data/file_helpers.hpp"
#include "data/process_stat.hpp"

namespace zv::runtime {

namespace fs = std::filesystem;

namespace {

fs::path proc_dir(uint32_t pid) {
  return fs::path("/proc") / std::to_string(pid);
}

std::optional<uint64_t> boot_time_epoch() {
  std::string text;
  if (!data::read_bytes("/proc/stat", text)) return std::nullopt;
  // The leading newline makes the match start a line. "\nbtime " is 7 characters, so `start` lands
  // on the number. With no newline after it, `end` is npos and the rest of the text is taken.
  size_t at = text.find("\nbtime ");
  if (at == std::string::npos) return std::nullopt;
  size_t start = at + 7;
  size_t end = text.find('\n', start);
  return parse_unsigned_decimal<uint64_t>(
      trim_ascii(std::string_view(text).substr(start, end - start)));
}

// The first word after "<key>:" in a /proc status file.
std::optional<std::string> status_value(const fs::path& status, std::string_view key) {
  std::string text;
  if (!data::read_bytes(status, text)) return std::nullopt;
  // The key is searched after a newline, so the file's first line can never match. Adding
  // key.size()+2 skips the newline and the colon: for "Uid", the 5 characters "\nUid:" are
  // skipped, and the first word left is the real uid.
  size_t at = text.find("\n" + std::string(key) + ":");
  if (at == std::string::npos) return std::nullopt;
  std::string_view rest = trim_ascii(std::string_view(text).substr(at + key.size() + 2));
  return std::string(rest.substr(0, rest.find_first_of(" \t\n")));
}

std::optional<uid_t> real_uid(uint32_t pid) {
  auto value = status_value(proc_dir(pid) / "status", "Uid");
  auto uid = value ? parse_unsigned_decimal<uint32_t>(*value) : std::nullopt;
  if (!uid) return std::nullopt;
  return static_cast<uid_t>(*uid);
}

std::string base_name(const std::string& arg) {
  size_t slash = arg.rfind('/');
  return slash == std::string::npos ? arg : arg.substr(slash + 1);
}

}  // namespace

bool process_alive(uint32_t pid) {
  // pid_t is signed: a larger number would name a process group.
  if (pid == 0 || pid > static_cast<uint32_t>(INT_MAX)) return false;
  // Signal 0 only tests delivery. EPERM, for a process of another user, also returns false here,
  // so such processes count as not alive.
  if (::kill(static_cast<pid_t>(pid), 0) != 0) return false;
  auto stat = data::read_process_stat(pid);
  // 'Z' (zombie) and 'X' (dead) keep their pid but have ended.
  return stat && stat->state != 'Z' && stat->state != 'X';
}

std::optional<ProcessInfo> read_process(uint32_t pid) {
  if (pid == 0) return std::nullopt;
  std::string cmdline;
  // An empty cmdline, as for kernel threads and zombies, gives none.
  if (!data::read_bytes(proc_dir(pid) / "cmdline", cmdline) || cmdline.empty()) return std::nullopt;
  auto uid = real_uid(pid);
  if (!uid) return std::nullopt;
  ProcessInfo info{pid, *uid, {}};
  // Each argument ends in NUL. Dropping the last one stops the split from yielding an empty final
  // argument: "python\0-m\0x\0" becomes ["python", "-m", "x"], and an empty argument in the middle
  // stays "".
  if (cmdline.back() == '\0') cmdline.pop_back();
  size_t start = 0;
  for (;;) {
    size_t end = cmdline.find('\0', start);
    info.args.push_back(cmdline.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return info;
}

std::vector<ProcessInfo> list_processes() {
  std::vector<uint32_t> pids;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    // Entries that are not numbers, such as "self", fail to parse and are skipped.
    if (auto pid = parse_unsigned_decimal<uint32_t>(it->path().filename().string()))
      pids.push_back(*pid);
  }
  // Directory order is unspecified. Sorting gives the pid order the header promises.
  std::sort(pids.begin(), pids.end());
  std::vector<ProcessInfo> processes;
  for (uint32_t pid : pids) {
    if (auto info = read_process(pid)) processes.push_back(std::move(*info));
  }
  return processes;
}

std::optional<uint64_t> process_start_ticks(uint32_t pid) {
  auto stat = data::read_process_stat(pid);
  if (!stat) return std::nullopt;
  return stat->start_ticks;
}

std::optional<uint64_t> process_start_epoch(uint32_t pid) {
  auto ticks = process_start_ticks(pid);
  auto boot = boot_time_epoch();
  long hz = ::sysconf(_SC_CLK_TCK);
  if (!ticks || !boot || hz <= 0) return std::nullopt;
  // Integer division drops the fraction. For example, 250 ticks at hz 100 give boot + 2, so the
  // result is only as fine as a whole second.
  return *boot + *ticks / static_cast<uint64_t>(hz);
}

bool is_venv_backend_command(const std::vector<std::string>& args) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    // Only the first "-m zelmorvin.main" pair decides, and "serve" must come somewhere after it.
    // For example, [python, -m, zelmorvin.main, --port, 1, serve] matches, but "serve" placed
    // before "-m" does not.
    if (args[i] == "-m" && args[i + 1] == "zelmorvin.main")
      return std::find(args.begin() + i + 2, args.end(), "serve") != args.end();
  }
  return false;
}

bool is_server_backend_command(const std::vector<std::string>& args) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    // Only the last path component is compared, so any install folder matches. "serve" must follow
    // directly.
    if (base_name(args[i]) == "zelmorvin-server" && args[i + 1] == "serve") return true;
  }
  return false;
}

}  // namespace zv::runtime
