#include "platform/ui_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial_command_thread.hpp"

namespace zv::test {
namespace {

// Jobs posted from many threads run on the loop's thread, each thread's jobs in their order,
// and a long flood still lets the loop's other sources run in between.
TEST(UiThread, PostsRunOnTheLoopInOrder) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  const auto loop_thread = std::this_thread::get_id();
  constexpr int kThreads = 4, kJobs = 20000;
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> done{0};
  bool off_thread = false;
  int timer_ticks = 0;
  guint timer = g_timeout_add(
      1, [](gpointer ticks) -> gboolean { return ++*static_cast<int*>(ticks), G_SOURCE_CONTINUE; },
      &timer_ticks);

  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kJobs; ++i) {
        platform::post_to_ui([&, t, i] {
          // Each job costs a little, so the whole flood outlasts several passes.
          volatile int spin = 0;
          for (int k = 0; k < 2000; ++k) spin = spin + k;
          if (std::this_thread::get_id() != loop_thread) off_thread = true;
          seen[t].push_back(i);
          if (++done == kThreads * kJobs) g_main_loop_quit(loop);
        });
      }
    });
  }
  g_main_loop_run(loop);
  for (auto& p : posters) p.join();
  g_source_remove(timer);
  g_main_loop_unref(loop);

  EXPECT_FALSE(off_thread);
  for (const auto& s : seen) {
    ASSERT_EQ(s.size(), static_cast<size_t>(kJobs));
    for (int i = 0; i < kJobs; ++i) ASSERT_EQ(s[i], i);
  }
  EXPECT_GT(timer_ticks, 0);
}

// Scripts for one page that meet in the queue become one evaluation, each script in its own
// try block and in order; jobs and other pages' scripts between them keep their place.
TEST(UiThread, NeighbouringScriptsForOnePageAreEvaluatedTogether) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::vector<std::string> seen;
  platform::set_page_script_evaluator([&](const platform::PageScript& page) {
    seen.push_back(page.label + "/" + std::to_string(page.generation) + ":" + page.script);
  });
  // Posted from another thread while the loop is not running, so all wait in one queue.
  std::thread([&] {
    platform::post_to_ui([&] { seen.push_back("job A"); });
    platform::post_page_script({"main", 1, "s1();"});
    platform::post_page_script({"main", 1, "s2();"});
    platform::post_to_ui([&] { seen.push_back("job B"); });
    platform::post_page_script({"main", 1, "s3();"});
    platform::post_page_script({"pet", 1, "s4();"});
    platform::post_page_script({"main", 2, "s5();"});
    platform::post_to_ui([&] { g_main_loop_quit(loop); });
  }).join();
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  platform::set_page_script_evaluator(nullptr);

  const std::string s1_s2 =
      "main/1:try {\ns1();\n} catch (e) { console.error(e); }\n"
      "try {\ns2();\n} catch (e) { console.error(e); }\n";
  EXPECT_EQ(seen, (std::vector<std::string>{"job A", s1_s2, "job B", "main/1:s3();", "pet/1:s4();",
                                            "main/2:s5();"}));
}

// Synchronous commands never overlap and run in arrival order.
TEST(SerialCommandThread, OneJobAtATimeInOrder) {
  std::vector<int> order;
  std::atomic<int> running{0};
  bool overlapped = false;
  {
    platform::SerialCommandThread commands;
    for (int i = 0; i < 200; ++i) {
      commands.post([&, i] {
        if (running.fetch_add(1) != 0) overlapped = true;
        std::this_thread::yield();
        order.push_back(i);
        running.fetch_sub(1);
        if (i == 7) throw std::runtime_error("a failing job does not stop the thread");
      });
    }
  }  // the destructor lets queued jobs finish
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

}  // namespace
}  // namespace zv::test
