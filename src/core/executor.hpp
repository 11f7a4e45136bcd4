#pragma once
// Thread pools for asynchronous commands. Both pools grow on demand (a job never waits for
// another job to finish) and idle threads retire, so a stream that never ends cannot starve
// the commands that come after it.

#include <functional>
#include <future>
#include <memory>
#include <string>

#include "core/result.hpp"

namespace zv {

class ElasticPool {
 public:
  ElasticPool();
  void submit(std::function<void()> job);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Runs command tasks (argument decoding and the operation's frame).
ElasticPool& worker_pool();
// Runs blocking work: child processes, blocking HTTP, file copies.
ElasticPool& blocking_pool();

// Runs `job` on the blocking pool with nobody waiting for it (a stream that outlives the
// command that started it).
void spawn_detached(std::function<void()> job);
// Waits until every detached job has ended: for tools that exit after one command.
void wait_for_detached();

// Text of a task that ended abnormally.
std::string join_error_text(const std::string& description);

// Runs `work` once on the blocking pool and waits for it. A throwing work item answers the
// join-error text instead of tearing the process down.
template <class T>
Result<T> spawn_blocking_result(std::function<Result<T>()> work) {
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto future = promise->get_future();
  blocking_pool().submit([promise, work = std::move(work)]() mutable {
    try {
      promise->set_value(work());
    } catch (const std::exception& e) {
      promise->set_value(
          fail(join_error_text(std::string("task panicked with message \"") + e.what() + "\"")));
    } catch (...) {
      promise->set_value(fail(join_error_text("task panicked")));
    }
  });
  return future.get();
}

}  // namespace zv
