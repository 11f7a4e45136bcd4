#include "platform/ui_queue.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace zv::test {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A main context of the test's own, a clock that moves only when the test moves it, and a
// queue on both.
class UiQueueTest : public ::testing::Test {
 public:
  UiQueueTest() : context_(g_main_context_new()) {}
  ~UiQueueTest() override {
    queue_.reset();
    g_main_context_unref(context_);
  }

  platform::UiQueue& make_queue() {
    platform::UiQueue::Options options;
    options.context = context_;
    options.now = [this] { return now_; };
    queue_ = std::make_unique<platform::UiQueue>(options);
    return *queue_;
  }

  // Runs the context until `done` holds.
  template <class Done>
  void iterate_until(Done done) {
    while (!done()) g_main_context_iteration(context_, TRUE);
  }

  GMainContext* context_;
  Clock::time_point now_{};
  std::unique_ptr<platform::UiQueue> queue_;
  std::function<void()> next_;  // what the next arrival posts
};

// What GTK's frame clock does when a page changes: one redraw source at its own priority,
// requested again once it ran.
struct Redraw {
  static constexpr int kPriority = G_PRIORITY_HIGH_IDLE + 20;
  GMainContext* context;
  const int* items_done;
  bool pending = false;
  std::vector<int> drawn_after;  // items done when each redraw ran

  void request() {
    if (pending) return;
    pending = true;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, kPriority);
    g_source_set_callback(
        source,
        [](gpointer p) -> gboolean {
          auto* self = static_cast<Redraw*>(p);
          self->pending = false;
          self->drawn_after.push_back(*self->items_done);
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(source, context);
    g_source_unref(source);
  }
};

// A flood of jobs and scripts that each cost 3 ms against an 8 ms budget: redraw runs after
// every pass, and a pass runs the items that start within its budget, never more.
TEST_F(UiQueueTest, FloodYieldsToRedrawAfterEveryPass) {
  auto& queue = make_queue();
  constexpr int kItems = 60;
  constexpr int kPerPass = 3;  // items starting at 0, 3 and 6 ms
  int done = 0;
  Redraw redraw{context_, &done};
  auto work = [&] {
    now_ += milliseconds(3);
    ++done;
    redraw.request();
  };
  queue.set_evaluator([&](const platform::PageScript&) { work(); });
  for (int i = 0; i < kItems; ++i) {
    if (i % 2)
      queue.post_job(work);
    else  // alternating pages, so no two scripts join
      queue.post_script({i % 4 ? "main" : "pet", 1, "tick();"});
  }
  iterate_until([&] { return done == kItems && !redraw.pending; });

  ASSERT_FALSE(redraw.drawn_after.empty());
  int previous = 0;
  for (int after : redraw.drawn_after) {
    EXPECT_LE(after - previous, kPerPass) << "redraw held back by a pass of " << after - previous;
    previous = after;
  }
  EXPECT_EQ(redraw.drawn_after.back(), kItems);
}

// Many short passes at default priority add up: a stream whose messages arrive one by one,
// each after the queue ran dry, still lets redraw run once the passes spent a budget.
TEST_F(UiQueueTest, ShortPassesYieldOnceTheyAddUpToTheBudget) {
  auto& queue = make_queue();
  constexpr int kItems = 40;
  int done = 0;
  Redraw redraw{context_, &done};
  std::function<void()> work;
  // The next message arrives from a source of its own (as a post from another thread wakes the
  // loop), after the pass that ran this one ended.
  auto arrive = [&] {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer p) -> gboolean {
          auto* self = static_cast<UiQueueTest*>(p);
          self->queue_->post_job(self->next_);
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(source, context_);
    g_source_unref(source);
  };
  work = [&] {
    now_ += milliseconds(1);
    redraw.request();
    if (++done < kItems) arrive();
  };
  next_ = work;
  queue.post_job(work);
  iterate_until([&] { return done == kItems && !redraw.pending; });

  int previous = 0;
  for (int after : redraw.drawn_after) {
    EXPECT_LE(after - previous, 8) << "redraw held back by " << after - previous << " items";
    previous = after;
  }
  EXPECT_EQ(previous, kItems);
}

// Neighbouring scripts for one page join up to the size cap; a script that would pass the cap
// starts the next evaluation, and one larger than the cap is evaluated alone. An evaluation
// carries the receipts of every script in it.
TEST_F(UiQueueTest, BatchesStayWithinTheSizeCap) {
  constexpr size_t KiB = 1024, MiB = 1024 * 1024;
  struct Case {
    std::vector<size_t> sizes;
    std::vector<std::vector<size_t>> evaluations;
  };
  const Case cases[] = {
      {{KiB, 50 * MiB}, {{KiB}, {50 * MiB}}},
      {{50 * MiB, KiB}, {{50 * MiB}, {KiB}}},
      {{2 * MiB, 2 * MiB, 1}, {{2 * MiB, 2 * MiB}, {1}}},
      {{3 * MiB, MiB + 1, 5}, {{3 * MiB}, {MiB + 1, 5}}},
      {{10, 20, 30}, {{10, 20, 30}}},
  };
  for (const auto& c : cases) {
    auto& queue = make_queue();
    // Script i is made of the digit i, which the joining code never writes.
    std::vector<std::vector<size_t>> seen;
    queue.set_evaluator([&](const platform::PageScript& page) {
      std::vector<size_t> parts;
      for (size_t i = 0; i < c.sizes.size(); ++i) {
        auto n = static_cast<size_t>(std::count(page.script.begin(), page.script.end(), '0' + i));
        if (n) parts.push_back(n);
      }
      EXPECT_EQ(page.receipts.size(), parts.size());
      seen.push_back(parts);
    });
    for (size_t i = 0; i < c.sizes.size(); ++i)
      queue.post_script({"main",
                         1,
                         std::string(c.sizes[i], static_cast<char>('0' + i)),
                         {std::make_shared<size_t>(i)}});
    iterate_until([&] {
      size_t evaluated = 0;
      for (const auto& parts : seen) evaluated += parts.size();
      return evaluated == c.sizes.size();
    });
    EXPECT_EQ(seen, c.evaluations) << "sizes[0] " << c.sizes[0];
  }
}

}  // namespace
}  // namespace zv::test
