#include "platform/ui_queue.hpp"

#include <string_view>
#include <vector>

namespace zv::platform {
namespace {

bool same_page(const PageScript& a, const PageScript& b) {
  return a.label == b.label && a.generation == b.generation;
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
  for (auto& s : more) {
    joined.append(kOpen).append(s.script).append(kClose);
    for (auto& receipt : s.receipts) batch.receipts.push_back(std::move(receipt));
  }
  batch.script = std::move(joined);
}

}  // namespace

UiQueue::UiQueue(Options options)
    : options_(std::move(options)),
      context_(options_.context ? options_.context : g_main_context_default()) {}

UiQueue::~UiQueue() {
  std::lock_guard lock(queue_mutex_);
  if (source_) g_source_destroy(source_);
  unschedule();
}

void UiQueue::post_job(std::function<void()> job) {
  post(std::move(job));
}

void UiQueue::post_script(PageScript script) {
  post(std::move(script));
}

void UiQueue::set_evaluator(Evaluator evaluate) {
  evaluator_ = std::move(evaluate);
}

void UiQueue::post(Item item) {
  std::lock_guard lock(queue_mutex_);
  queue_.push_back(std::move(item));
  // Always through the main loop, never on the posting thread, even when nobody runs the loop
  // yet (before gtk_main, between runs).
  if (!source_) schedule(spent_ >= options_.budget ? kYieldedPriority : G_PRIORITY_DEFAULT);
}

void UiQueue::schedule(int priority) {
  source_ = g_idle_source_new();
  g_source_set_priority(source_, priority);
  g_source_set_callback(source_, &UiQueue::drain, this, nullptr);
  g_source_attach(source_, context_);
}

void UiQueue::unschedule() {
  if (source_) g_source_unref(source_);
  source_ = nullptr;
}

gboolean UiQueue::drain(gpointer self) {
  return static_cast<UiQueue*>(self)->drain_pass();
}

// Takes from the front of the queue the scripts for the same page as `first` that follow it,
// as long as the batch stays within its size.
std::vector<PageScript> UiQueue::take_following_scripts(const PageScript& first) {
  std::vector<PageScript> more;
  size_t bytes = first.script.size();
  while (!queue_.empty()) {
    auto* next = std::get_if<PageScript>(&queue_.front());
    if (!next || !same_page(*next, first) || bytes + next->script.size() > options_.batch_bytes)
      break;
    bytes += next->script.size();
    more.push_back(std::move(*next));
    queue_.pop_front();
  }
  return more;
}

// Runs queued items, oldest first; items posted meanwhile join the same pass. The deadline is
// checked before each item, so a pass ends at most one item after its budget.
gboolean UiQueue::drain_pass() {
  const auto start = options_.now();
  std::chrono::steady_clock::time_point deadline;
  bool yielded;
  {
    std::lock_guard lock(queue_mutex_);
    yielded = g_source_get_priority(source_) == kYieldedPriority;
    // A yielded pass runs only when redraw and input had nothing to do.
    if (yielded) spent_ = {};
    deadline = start + (options_.budget - spent_);
  }
  for (;;) {
    Item item;
    std::vector<PageScript> more;
    {
      std::lock_guard lock(queue_mutex_);
      const auto now = options_.now();
      if (queue_.empty() || now >= deadline) {
        spent_ += now - start;
        if (queue_.empty()) {
          unschedule();
          return G_SOURCE_REMOVE;
        }
        // Budget spent: the rest waits below redraw and input.
        if (yielded) return G_SOURCE_CONTINUE;
        unschedule();
        schedule(kYieldedPriority);
        return G_SOURCE_REMOVE;
      }
      item = std::move(queue_.front());
      queue_.pop_front();
      if (auto* script = std::get_if<PageScript>(&item)) more = take_following_scripts(*script);
    }
    if (auto* job = std::get_if<std::function<void()>>(&item)) {
      (*job)();
      continue;
    }
    auto& script = std::get<PageScript>(item);
    if (!more.empty()) join(script, more);
    if (evaluator_) evaluator_(script);
  }
}

}  // namespace zv::platform
