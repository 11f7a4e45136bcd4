#include "bridge/private_temp_dir.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/open_below.hpp"
#include "data/remover.hpp"
#include "runtime/process_info.hpp"

namespace zv::bridge {

namespace fs = std::filesystem;

namespace {

// The digits at the start of `text` followed by "-", and what follows; none when there are none.
template <typename Number>
std::optional<std::pair<Number, std::string_view>> number_then_dash(std::string_view text) {
  Number number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc() || end == text.data() || end == text.data() + text.size() || *end != '-') {
    return std::nullopt;
  }
  return std::pair{number, text.substr(static_cast<size_t>(end - text.data()) + 1)};
}

// "<pid>-<start ticks>-" of this process: the pid names the process that made a folder only
// while that process runs; with its start it names that process for good, and a later one that
// got its pid is not taken for it.
std::string own_mark() {
  const auto pid = static_cast<uint32_t>(::getpid());
  auto ticks = runtime::process_start_ticks(pid);
  return std::to_string(pid) + "-" + (ticks ? std::to_string(*ticks) + "-" : "");
}

// Whether `name` is a folder of `prefix` whose process is gone ("<prefix><pid>-<start ticks>-…",
// or "<prefix><pid>-…" as earlier versions named it): a zombie has ended, and one killed with the
// program may wait long for whoever reaps it; a process that started at another time took the
// pid afterwards. A process in another pid namespace need not answer to its pid: the folder's
// lock tells then.
bool dead_process_folder(std::string_view name, const std::string& prefix) {
  if (!name.starts_with(prefix)) return false;
  auto pid = number_then_dash<pid_t>(name.substr(prefix.size()));
  if (!pid || pid->first <= 0) return false;
  const auto process = static_cast<uint32_t>(pid->first);
  if (!runtime::process_alive(process)) return true;
  auto ticks = number_then_dash<uint64_t>(pid->second);
  return ticks && runtime::process_start_ticks(process) != ticks->first;
}

void remove_dead_folders(int parent_fd, const std::string& prefix) {
  const uid_t uid = ::geteuid();
  // Clearing what dead runs left is a courtesy: a folder that cannot be listed only stays.
  (void)data::for_each_name(parent_fd, [&](const char* name) {
    if (!dead_process_folder(name, prefix)) return;
    UniqueFd dir(::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!dir || ::fstat(dir.get(), &st) != 0 || st.st_uid != uid) return;
    if (::flock(dir.get(), LOCK_EX | LOCK_NB) != 0) return;
    (void)data::remove_below(parent_fd, name,
                             {.judge = data::only_entry(st.st_dev, st.st_ino, "")});
  });
}

}  // namespace

Result<PrivateTempDir> PrivateTempDir::create(const std::string& prefix) {
  std::error_code ec;
  fs::path parent = fs::temp_directory_path(ec);
  if (ec) return fail("no temporary folder: " + ec.message());
  ZV_TRY(parent_fd, data::open_dir(parent, Links::Follow));
  remove_dead_folders(parent_fd.get(), prefix);
  std::string pattern = (parent / (prefix + own_mark() + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return fail("create a temporary folder in " + path_text(parent) +
                " failed: " + os_error_text(errno));
  }
  UniqueFd self(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!self || ::flock(self.get(), LOCK_EX) != 0) {
    const std::string why = os_error_text(errno);
    ::rmdir(pattern.c_str());
    return fail("lock the temporary folder " + pattern + " failed: " + why);
  }
  return PrivateTempDir(std::move(parent_fd), std::move(self), fs::path(pattern));
}

PrivateTempDir::~PrivateTempDir() {
  // What stays (nothing else could have written here) goes with the next folder of its kind.
  if (parent_) (void)data::remove_below(parent_.get(), path_.filename().string());
}

}  // namespace zv::bridge
