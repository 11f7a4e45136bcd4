#include "runtime/chunk_channel.hpp"

#include <utility>

namespace zv::runtime {

void ChunkChannel::send(std::string text) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(text));
  }
  ready_.notify_one();
}

void ChunkChannel::producer_done() {
  {
    std::lock_guard lock(mutex_);
    --producers_;
  }
  ready_.notify_one();
}

ChunkChannel::Received ChunkChannel::receive_for(std::chrono::milliseconds timeout,
                                                 std::string& out) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, timeout, [&] { return !queue_.empty() || producers_ <= 0; });
  if (!queue_.empty()) {
    out = std::move(queue_.front());
    queue_.pop_front();
    return Received::Message;
  }
  return producers_ <= 0 ? Received::Closed : Received::TimedOut;
}

std::deque<std::string> ChunkChannel::take_all() {
  std::lock_guard lock(mutex_);
  return std::exchange(queue_, {});
}

}  // namespace zv::runtime
