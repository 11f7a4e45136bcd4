/*
 * Runs posted jobs one at a time on a single worker thread. `post` appends to a mutex-guarded
 * deque and wakes the worker, which drops the lock while a job runs.
 */
#include "platform/serial_command_thread.hpp"

namespace zv::platform {

// `thread_` is declared last, so the mutex, queue and flag exist before `run` starts.
SerialCommandThread::SerialCommandThread() : thread_([this] { run(); }) {}

SerialCommandThread::~SerialCommandThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_one();
  thread_.join();
}

void SerialCommandThread::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

void SerialCommandThread::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    // Stopping ends the loop only once the queue is empty, so jobs queued before destruction still
    // run.
    if (jobs_.empty()) return;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // Commands answer their own failures; the thread must outlive any one of them.
    }
    lock.lock();
  }
}

}  // namespace zv::platform
