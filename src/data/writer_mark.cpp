#include "data/writer_mark.hpp"

#include <signal.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>

#include "data/process_stat.hpp"

namespace zv::data {

namespace {

// The mark our writers put on what they make; its value is the thing's own name, so a copy
// renamed by hand is no leftover either.
constexpr const char* kOwnMark = "user.zelmorvin.temp";

// The number at the start of `text` followed by "-", and the text after the "-".
template <typename Number>
std::optional<std::pair<Number, std::string_view>> number_then_dash(std::string_view text) {
  Number number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc() || end == text.data() || end == text.data() + text.size() || *end != '-') {
    return std::nullopt;
  }
  return std::pair{number, text.substr(static_cast<size_t>(end - text.data()) + 1)};
}

}  // namespace

std::string own_writer_mark() {
  const auto pid = static_cast<uint32_t>(::getpid());
  auto stat = read_process_stat(pid);
  return std::to_string(pid) + "-" + (stat ? std::to_string(stat->start_ticks) + "-" : "");
}

std::optional<std::pair<WriterMark, std::string_view>> read_writer_mark(std::string_view text) {
  auto pid = number_then_dash<uint32_t>(text);
  // pid_t is signed: a larger number is no process's.
  if (!pid || pid->first == 0 || pid->first > static_cast<uint32_t>(INT_MAX)) return std::nullopt;
  WriterMark mark{pid->first, std::nullopt};
  auto ticks = number_then_dash<uint64_t>(pid->second);
  if (!ticks) return std::pair{mark, pid->second};
  mark.start_ticks = ticks->first;
  return std::pair{mark, ticks->second};
}

bool writer_runs(const WriterMark& mark) {
  auto stat = read_process_stat(mark.pid);
  // Where /proc cannot tell, the pid answers or not.
  if (!stat) return ::kill(static_cast<pid_t>(mark.pid), 0) == 0 || errno == EPERM;
  return stat->state != 'Z' && stat->state != 'X' &&
         (!mark.start_ticks || *mark.start_ticks == stat->start_ticks);
}

void put_own_mark(int fd, std::string_view name) {
  (void)::fsetxattr(fd, kOwnMark, name.data(), name.size(), XATTR_CREATE);
}

bool carries_own_mark(int fd, std::string_view name) {
  char value[256];
  const ssize_t n = ::fgetxattr(fd, kOwnMark, value, sizeof value);
  return n >= 0 && std::string_view(value, static_cast<size_t>(n)) == name;
}

void take_off_own_mark(int fd) {
  (void)::fremovexattr(fd, kOwnMark);
}

}  // namespace zv::data
