#include "platform/page_sinks.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/executor.hpp"
#include "core/http_client.hpp"
#include "platform/page_protocol.hpp"
#include "platform/ui_queue.hpp"
#include "shell/dispatcher.hpp"
#include "support/http_test_server.hpp"
#include "support/temp_env.hpp"

namespace zv::test {
namespace {

// What the sinks posted, in order.
class PostedScripts {
 public:
  platform::PageSinks::Post poster() {
    return [this](platform::PageScript script) {
      std::lock_guard lock(mutex_);
      scripts_.push_back(std::move(script));
      cv_.notify_all();
    };
  }
  void wait_for(size_t count) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return scripts_.size() >= count; });
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return scripts_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<platform::PageScript> scripts_;
};

class PageSinksTest : public TempEnvTest {};

// The desktop goes away (the program ends) while a relay still reads its body: the relay's
// next message is refused instead of reaching freed memory, and the relay hangs up.
TEST_F(PageSinksTest, RelayMidBodyOutlivesTheDesktop) {
  HttpTestServer server;
  PostedScripts posted;
  auto pages = std::make_unique<platform::PageSinks>(posted.poster());
  pages->add_window("main");
  const uint64_t page = pages->page_committed("main");

  shell::Context ctx;
  ctx.events = pages->sink_for("main", page);
  ctx.window_label = "main";
  Json args = {{"onEvent", "__CHANNEL__:4"}, {"url", server.url("/stream?endless=1&delay_ms=1")}};
  auto answer = shell::dispatch_and_wait("backend_fetch", {args, false}, std::move(ctx));
  ASSERT_TRUE(answer) << answer.error();
  posted.wait_for(2);  // mid-body

  pages.reset();
  const size_t before_stop = posted.count();
  // The endless stream ends only when the relay hangs up.
  HttpRequest ended;
  ended.url = server.url("/stream-ended");
  ended.use_proxy = false;
  ASSERT_TRUE(http_request(ended));
  wait_for_detached();
  EXPECT_EQ(posted.count(), before_stop);
}

// Replies, channel messages and events, broadcast or for one window (a file dragged onto it),
// reach the page in the order they were sent, through the one queue.
TEST_F(PageSinksTest, EverythingForAPageKeepsItsOrder) {
  GMainContext* context = g_main_context_new();
  std::vector<std::string> evaluated;
  {
    platform::UiQueue queue({.context = context});
    queue.set_evaluator([&](const platform::PageScript& script) {
      evaluated.push_back(script.label + ":" + script.script);
    });
    platform::PageSinks pages([&](platform::PageScript s) { queue.post_script(std::move(s)); });
    pages.add_window("main");
    pages.add_window("pet");
    auto sink = pages.sink_for("main", pages.page_committed("main"));

    sink->reply(1, Json("first"));
    sink->send_channel(2, Json("second"));
    pages.emit_to("main", "zv://webview-drag-drop", {{"type", "drop"}});
    sink->emit("fourth", Json(4));
    pages.emit_to("pet", "fifth", Json(5));
    sink->reply(6, fail("sixth"));
    queue.post_job([&] { evaluated.push_back("end"); });
    while (evaluated.empty() || evaluated.back() != "end") g_main_context_iteration(context, TRUE);
  }
  g_main_context_unref(context);

  // Neighbouring scripts for one page join; their order within the batch is kept.
  const std::vector<std::string> parts = {
      platform::resolve_script(1, true, "first"),
      platform::channel_script(2, "second"),
      platform::event_script("zv://webview-drag-drop", {{"type", "drop"}}),
      platform::event_script("fourth", 4),
      platform::event_script("fifth", 5),
      platform::resolve_script(6, false, "sixth"),
  };
  std::string all;
  for (const auto& e : evaluated) all += e;
  size_t at = 0;
  for (const auto& part : parts) {
    size_t found = all.find(part, at);
    ASSERT_NE(found, std::string::npos) << part;
    at = found + part.size();
  }
}

// Whether thread `tid` of this process is asleep (blocked), from /proc.
bool thread_is_asleep(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  auto end_of_name = text.rfind(')');
  return end_of_name != std::string::npos && text.compare(end_of_name, 3, ") S") == 0;
}

// A page that has not yet run 1 MiB of channel messages makes a stream's next message wait
// until it catches up; a page that goes away, or a desktop that stops, ends the wait. The GTK
// thread, which runs what the page catches up with, never waits.
TEST_F(PageSinksTest, ChannelMessagesGoAtThePagesPace) {
  constexpr size_t kLimit = platform::PageSink::kUnreadChannelBytes;
  const Json piece(std::string(kLimit / 4, 'x'));  // three fit, a fourth waits
  std::mutex mutex;
  std::vector<platform::PageScript> unread;
  std::atomic<size_t> posted{0};
  platform::PageSinks pages([&](platform::PageScript s) {
    std::lock_guard lock(mutex);
    unread.push_back(std::move(s));
    ++posted;
  });
  pages.add_window("main");
  auto sink = pages.sink_for("main", pages.page_committed("main"));

  std::atomic<pid_t> sender{0};
  std::atomic<bool> done{false};
  std::vector<bool> sent;
  std::thread stream([&] {
    sender = gettid();
    for (int i = 0; i < 5; ++i) sent.push_back(sink->send_channel(1, piece));
    done = true;
  });
  // Until the stream has posted `n` and sleeps (it waits for the page), or has sent everything;
  // then what it posted. Nothing here takes the lock the posts take, so the stream sleeps only
  // where it waits for the page.
  auto posted_when_stuck = [&](size_t n) {
    while (!done && !(posted >= n && sender != 0 && thread_is_asleep(sender)))
      std::this_thread::yield();
    return posted.load();
  };
  EXPECT_EQ(posted_when_stuck(3), 3u);
  platform::PageScript first;
  {
    std::lock_guard lock(mutex);
    first = std::move(unread.front());
    unread.erase(unread.begin());
  }
  first.receipts.clear();  // the page ran the first message (outside our lock, as the queue does)
  EXPECT_EQ(posted_when_stuck(4), 4u);
  pages.page_committed("main");  // the fifth waits for a page that is gone
  stream.join();
  EXPECT_EQ(sent, (std::vector<bool>{true, true, true, true, false}));

  // The GTK thread sends all the same.
  auto next = pages.sink_for("main", pages.page_committed("main"));
  ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(next->send_channel(1, piece));
  g_main_context_release(g_main_context_default());

  // A stop ends a wait.
  std::thread waiting([&] { EXPECT_FALSE(next->send_channel(1, piece)); });
  pages.stop();
  waiting.join();
}

}  // namespace
}  // namespace zv::test
