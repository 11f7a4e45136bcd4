#include "platform/ui_thread.hpp"

#include <glib.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <string_view>
#include <variant>
#include <vector>

namespace zv::platform {
namespace {

// A flood of posts (a fast stream on a channel) must not keep the window from redrawing: one
// pass runs for at most this long, then yields to the main loop and continues afterwards.
constexpr auto kPassBudget = std::chrono::milliseconds(8);
// Scripts joined into one evaluation stay below this size, so one evaluation stays short.
constexpr size_t kBatchBytes = size_t{4} << 20;

using Item = std::variant<std::function<void()>, PageScript>;

std::mutex queue_mutex;
std::deque<Item> queue;
bool drain_scheduled = false;
std::function<void(const PageScript&)> evaluator;  // GTK thread only

bool same_page(const PageScript& a, const PageScript& b) {
  return a.label == b.label && a.generation == b.generation;
}

// Takes from the front of the queue the scripts for the same page as `first` that follow it.
std::vector<PageScript> take_following_scripts(const PageScript& first) {
  std::vector<PageScript> more;
  size_t bytes = first.script.size();
  while (!queue.empty() && bytes < kBatchBytes) {
    auto* next = std::get_if<PageScript>(&queue.front());
    if (!next || !same_page(*next, first)) break;
    bytes += next->script.size();
    more.push_back(std::move(*next));
    queue.pop_front();
  }
  return more;
}

// One script running the batch in order. A script that throws must not keep the ones after it
// from running, so each runs on its own.
void join(PageScript& batch, std::vector<PageScript>& more) {
  constexpr std::string_view kOpen = "try {\n", kClose = "\n} catch (e) { console.error(e); }\n";
  size_t size = batch.script.size();
  for (const auto& s : more) size += s.script.size();
  std::string joined;
  joined.reserve(size + (more.size() + 1) * (kOpen.size() + kClose.size()));
  joined.append(kOpen).append(batch.script).append(kClose);
  for (const auto& s : more) joined.append(kOpen).append(s.script).append(kClose);
  batch.script = std::move(joined);
}

// Runs queued items, oldest first; items posted meanwhile join the same pass.
gboolean drain(gpointer) {
  auto deadline = std::chrono::steady_clock::now() + kPassBudget;
  for (;;) {
    Item item;
    std::vector<PageScript> more;
    {
      std::lock_guard lock(queue_mutex);
      if (queue.empty()) {
        drain_scheduled = false;
        return G_SOURCE_REMOVE;
      }
      if (std::chrono::steady_clock::now() >= deadline) return G_SOURCE_CONTINUE;
      item = std::move(queue.front());
      queue.pop_front();
      if (auto* script = std::get_if<PageScript>(&item)) more = take_following_scripts(*script);
    }
    if (auto* job = std::get_if<std::function<void()>>(&item)) {
      (*job)();
      continue;
    }
    auto& script = std::get<PageScript>(item);
    if (!more.empty()) join(script, more);
    if (evaluator) evaluator(script);
  }
}

void post(Item item) {
  {
    std::lock_guard lock(queue_mutex);
    queue.push_back(std::move(item));
    if (drain_scheduled) return;
    drain_scheduled = true;
  }
  // Always through the main loop: g_main_context_invoke would run the job on the calling
  // thread whenever the loop does not hold the context (before gtk_main, between runs).
  g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
}

}  // namespace

void post_to_ui(std::function<void()> job) {
  post(std::move(job));
}

void post_page_script(PageScript script) {
  post(std::move(script));
}

void set_page_script_evaluator(std::function<void(const PageScript&)> evaluate) {
  evaluator = std::move(evaluate);
}

}  // namespace zv::platform
