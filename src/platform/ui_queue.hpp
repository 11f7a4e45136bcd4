#pragma once
// The queue behind post_to_ui and post_page_script, on any GLib main context: jobs and page
// scripts run there in the order they were posted, scripts for one page that meet in the queue
// joined into one evaluation. A flood never holds the loop: a pass runs for at most its budget
// (plus the one item that passes it), then the rest waits below redraw and input.

#include <glib.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <variant>
#include <vector>

#include "platform/ui_thread.hpp"

namespace zv::platform {

class UiQueue {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Evaluator = std::function<void(const PageScript&)>;

  struct Options {
    GMainContext* context = nullptr;  // none: the default context
    Clock now = [] { return std::chrono::steady_clock::now(); };
    std::chrono::steady_clock::duration budget = std::chrono::milliseconds(8);
    // Scripts joined into one evaluation stay within this size, so one evaluation stays short;
    // a larger script is evaluated on its own.
    size_t batch_bytes = size_t{4} << 20;
  };

  // Priority of a pass that follows a spent budget: below layout and redraw (110, 120) and
  // below input, so the window draws and answers between passes.
  static constexpr int kYieldedPriority = G_PRIORITY_DEFAULT_IDLE;

  explicit UiQueue(Options options);
  ~UiQueue();
  UiQueue(const UiQueue&) = delete;
  UiQueue& operator=(const UiQueue&) = delete;

  void post_job(std::function<void()> job);
  void post_script(PageScript script);
  // The main context's thread only; scripts drained while there is none are dropped.
  void set_evaluator(Evaluator evaluate);

 private:
  using Item = std::variant<std::function<void()>, PageScript>;

  void post(Item item);
  // Adds the drain source, or drops it; queue_mutex_ held.
  void schedule(int priority);
  void unschedule();
  static gboolean drain(gpointer self);
  gboolean drain_pass();
  std::vector<PageScript> take_following_scripts(const PageScript& first);

  const Options options_;
  GMainContext* const context_;
  std::mutex queue_mutex_;
  std::deque<Item> queue_;
  GSource* source_ = nullptr;  // the pending drain, if any
  // Time drained at default priority since the loop last had nothing better to do than a
  // yielded pass: posts that keep the queue busy in short passes still yield once it reaches
  // the budget.
  std::chrono::steady_clock::duration spent_{};
  Evaluator evaluator_;  // the context's thread only
};

}  // namespace zv::platform
