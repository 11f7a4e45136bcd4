#include "core/executor.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zv {

struct ElasticPool::State {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::function<void()>> jobs;
  size_t idle = 0;
};

namespace {

constexpr auto kIdleRetire = std::chrono::seconds(30);

void run_worker(std::shared_ptr<ElasticPool::State> s) {
  std::unique_lock lock(s->mutex);
  for (;;) {
    if (s->jobs.empty()) {
      ++s->idle;
      bool got = s->cv.wait_for(lock, kIdleRetire, [&] { return !s->jobs.empty(); });
      --s->idle;
      if (!got) return;
    }
    auto job = std::move(s->jobs.front());
    s->jobs.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // Jobs report their own failures; nothing may escape a pool thread.
    }
    lock.lock();
  }
}

}  // namespace

ElasticPool::ElasticPool() : state_(std::make_shared<State>()) {}

void ElasticPool::submit(std::function<void()> job) {
  std::unique_lock lock(state_->mutex);
  state_->jobs.push_back(std::move(job));
  // Every queued job must find a thread of its own; idle threads are counted before spawning.
  if (state_->idle < state_->jobs.size()) {
    std::thread(run_worker, state_).detach();
  }
  lock.unlock();
  state_->cv.notify_one();
}

// The pools live for the whole process (never destroyed: detached threads may still use them).
ElasticPool& worker_pool() {
  static auto* pool = new ElasticPool();
  return *pool;
}

ElasticPool& blocking_pool() {
  static auto* pool = new ElasticPool();
  return *pool;
}

namespace {

struct DetachedCount {
  std::mutex mutex;
  std::condition_variable idle;
  size_t running = 0;
};

DetachedCount& detached_count() {
  static auto* count = new DetachedCount();
  return *count;
}

}  // namespace

void spawn_detached(std::function<void()> job) {
  auto& c = detached_count();
  {
    std::lock_guard lock(c.mutex);
    ++c.running;
  }
  blocking_pool().submit([job = std::move(job), &c] {
    try {
      job();
    } catch (...) {
      // A detached job has nobody to report to.
    }
    std::lock_guard lock(c.mutex);
    if (--c.running == 0) c.idle.notify_all();
  });
}

void wait_for_detached() {
  auto& c = detached_count();
  std::unique_lock lock(c.mutex);
  c.idle.wait(lock, [&] { return c.running == 0; });
}

std::string join_error_text(const std::string& description) {
  return "后台任务失败（join error）: " + description;
}

}  // namespace zv
