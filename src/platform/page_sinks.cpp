#include "platform/page_sinks.hpp"

#include <glib.h>

#include <condition_variable>

#include "platform/page_protocol.hpp"

namespace zv::platform {

struct PageSinks::State {
  explicit State(Post post) : post(std::move(post)) {}

  // Posts unless stopped. The lock is held while posting, so once stop() returned no post is
  // under way either.
  bool post_unless_stopped(PageScript script) {
    std::lock_guard lock(mutex);
    if (stopped) return false;
    post(std::move(script));
    return true;
  }

  // Whether window `label` still shows page `generation`; mutex held.
  bool shows(const std::string& label, uint64_t page) const {
    auto it = generation.find(label);
    return it != generation.end() && it->second == page;
  }

  std::mutex mutex;
  // Signalled when a page ran channel messages, a page changed or the desktop stopped.
  std::condition_variable changed;
  const Post post;
  bool stopped = false;
  std::map<std::string, uint64_t> generation;  // label -> current page (0: none yet)
  uint64_t next_generation = 1;
  std::vector<std::shared_ptr<PageSink>> sinks;  // one per page load, kept for late senders
};

PageSinks::PageSinks(Post post) : state_(std::make_shared<State>(std::move(post))) {}

PageSinks::~PageSinks() {
  stop();
}

void PageSinks::add_window(const std::string& label) {
  std::lock_guard lock(state_->mutex);
  state_->generation[label] = 0;
}

bool PageSinks::has_window(const std::string& label) {
  std::lock_guard lock(state_->mutex);
  return state_->generation.contains(label);
}

uint64_t PageSinks::page_committed(const std::string& label) {
  std::lock_guard lock(state_->mutex);
  const uint64_t page = state_->generation[label] = state_->next_generation++;
  state_->changed.notify_all();  // senders waiting on the old page give up
  return page;
}

bool PageSinks::is_current(const std::string& label, uint64_t generation) {
  std::lock_guard lock(state_->mutex);
  return state_->shows(label, generation);
}

std::shared_ptr<PageSink> PageSinks::sink_for(const std::string& label, uint64_t generation) {
  std::lock_guard lock(state_->mutex);
  for (const auto& sink : state_->sinks)
    if (sink->label() == label && sink->generation() == generation) return sink;
  return state_->sinks.emplace_back(std::make_shared<PageSink>(state_, label, generation));
}

void PageSinks::emit(const std::string& event, const Json& payload) {
  state_->post_unless_stopped({"", 0, event_script(event, payload)});
}

void PageSinks::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  state_->post_unless_stopped({label, 0, event_script(event, payload)});
}

void PageSinks::stop() {
  std::lock_guard lock(state_->mutex);
  state_->stopped = true;
  state_->changed.notify_all();
  // The sinks keep the state alive; the state need not keep them.
  state_->sinks.clear();
}

PageSink::PageSink(std::shared_ptr<PageSinks::State> state, std::string label, uint64_t generation)
    : state_(std::move(state)), label_(std::move(label)), generation_(generation) {}

void PageSink::emit(const std::string& event, const Json& payload) {
  state_->post_unless_stopped({"", 0, event_script(event, payload)});
}

bool PageSink::send_channel(uint32_t id, const Json& message) {
  std::string script = channel_script(id, message);
  const size_t bytes = script.size();
  std::unique_lock lock(state_->mutex);
  auto shown = [&] { return !state_->stopped && state_->shows(label_, generation_); };
  // The GTK thread runs the evaluations the page catches up with, so it never waits for them.
  if (!g_main_context_is_owner(g_main_context_default()))
    state_->changed.wait(lock, [&] {
      return !shown() || unread_bytes_ == 0 || unread_bytes_ + bytes <= kUnreadChannelBytes;
    });
  if (!shown()) return false;
  unread_bytes_ += bytes;
  // The script holds the only receipt: its last holder is never this thread under our lock.
  PageScript page{label_, generation_, std::move(script)};
  page.receipts.emplace_back(nullptr, [sink = shared_from_this(), bytes](void*) {
    std::lock_guard ran(sink->state_->mutex);
    sink->unread_bytes_ -= bytes;
    sink->state_->changed.notify_all();
  });
  state_->post(std::move(page));
  return true;
}

void PageSink::reply(uint64_t id, Result<Json> result) {
  const bool ok = result.ok();
  Json value = ok ? std::move(result).value() : Json(result.error());
  state_->post_unless_stopped({label_, generation_, resolve_script(id, ok, value)});
}

}  // namespace zv::platform
