#include "platform/ui_thread.hpp"

#include <glib.h>

#include <chrono>
#include <deque>
#include <mutex>

namespace zv::platform {
namespace {

// A flood of posts (a fast stream on a channel) must not keep the window from redrawing: one
// pass runs for at most this long, then yields to the main loop and continues afterwards.
constexpr auto kPassBudget = std::chrono::milliseconds(8);

std::mutex queue_mutex;
std::deque<std::function<void()>> queue;
bool drain_scheduled = false;

// Runs queued jobs, oldest first; jobs posted meanwhile join the same pass.
gboolean drain(gpointer) {
  auto deadline = std::chrono::steady_clock::now() + kPassBudget;
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(queue_mutex);
      if (queue.empty()) {
        drain_scheduled = false;
        return G_SOURCE_REMOVE;
      }
      if (std::chrono::steady_clock::now() >= deadline) return G_SOURCE_CONTINUE;
      job = std::move(queue.front());
      queue.pop_front();
    }
    job();
  }
}

}  // namespace

void post_to_ui(std::function<void()> job) {
  {
    std::lock_guard lock(queue_mutex);
    queue.push_back(std::move(job));
    if (drain_scheduled) return;
    drain_scheduled = true;
  }
  // Always through the main loop: g_main_context_invoke would run the job on the calling
  // thread whenever the loop does not hold the context (before gtk_main, between runs).
  g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
}

}  // namespace zv::platform
