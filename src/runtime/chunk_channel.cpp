/*
 * Guards one deque and a producer count with one mutex; send and producer_done wake the consumer,
 * which takes pieces one at a time or all at once.
 */
#include "runtime/chunk_channel.hpp"

#include <utility>

namespace zv::runtime {

void ChunkChannel::send(std::vector<std::string> pieces) {
  if (pieces.empty()) return;
  {
    std::lock_guard lock(mutex_);
    for (auto& piece : pieces) queue_.push_back(std::move(piece));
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
  // Pieces queued before the last producer finished still come out first; TimedOut means producers
  // remain but nothing arrived in time.
  return producers_ <= 0 ? Received::Closed : Received::TimedOut;
}

std::deque<std::string> ChunkChannel::take_all() {
  std::lock_guard lock(mutex_);
  return std::exchange(queue_, {});
}

}  // namespace zv::runtime
