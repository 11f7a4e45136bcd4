#pragma once
// The one thread that runs synchronous commands (and, later, the logic of tray and window
// handlers): one job at a time, in arrival order, so no two of them ever overlap while the
// GTK thread stays free.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zv::platform {

class SerialCommandThread {
 public:
  SerialCommandThread();
  ~SerialCommandThread();
  SerialCommandThread(const SerialCommandThread&) = delete;
  SerialCommandThread& operator=(const SerialCommandThread&) = delete;

  void post(std::function<void()> job);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace zv::platform
