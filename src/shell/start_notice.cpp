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

}  // namespace zv::shell
