/*
 * Holds at most one start notice under a lock, so the settling thread and the page's first read
 * can hand it over between them exactly once.
 */
#include "shell/start_notice.hpp"

#include <mutex>
#include <utility>

namespace zv::shell {
namespace {

std::mutex notice_lock;
std::optional<StartNotice> notice;

}  // namespace

void set_start_notice(StartNotice told) {
  std::lock_guard lock(notice_lock);
  notice = std::move(told);
}

std::optional<StartNotice> take_start_notice() {
  std::lock_guard lock(notice_lock);
  return std::exchange(notice, std::nullopt);
}

bool end_start_notice(StartNotice ended) {
  std::lock_guard lock(notice_lock);
  // An untaken running notice means the page never read it, so the end is stored for the first
  // read; otherwise it is cleared and the event must carry the end.
  const bool untaken = notice && notice->running;
  notice = untaken ? std::optional<StartNotice>(std::move(ended)) : std::nullopt;
  return !untaken;
}

}  // namespace zv::shell
