#pragma once
// Collects one call's channel messages and waits for the stream's last one.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/events.hpp"

namespace zv::test {

class ChannelSink : public EventSink {
 public:
  // `accept`: how many messages are delivered before the channel counts as gone.
  explicit ChannelSink(size_t accept = SIZE_MAX) : accept_(accept) {}

  void emit(const std::string&, const Json&) override {}
  bool send_channel(uint32_t id, const Json& message) override {
    std::lock_guard lock(mutex_);
    ++attempts_;
    if (messages_.size() >= accept_) return false;
    ids_.push_back(id);
    messages_.push_back(message);
    cv_.notify_all();
    return true;
  }

  // The messages once a "done" or "error" arrived.
  std::vector<Json> wait_for_end() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return !messages_.empty() && messages_.back()["event"] != "chunk"; });
    return messages_;
  }
  std::vector<Json> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::vector<uint32_t> ids() {
    std::lock_guard lock(mutex_);
    return ids_;
  }
  size_t attempts() {
    std::lock_guard lock(mutex_);
    return attempts_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Json> messages_;
  std::vector<uint32_t> ids_;
  size_t accept_;
  size_t attempts_ = 0;
};

// Joined texts of the "chunk" messages.
inline std::string chunk_text(const std::vector<Json>& messages) {
  std::string out;
  for (const Json& m : messages) {
    if (m["event"] == "chunk") out += m["data"]["text"].get<std::string>();
  }
  return out;
}

}  // namespace zv::test
