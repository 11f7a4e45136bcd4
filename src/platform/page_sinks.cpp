#include "platform/page_sinks.hpp"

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

  std::mutex mutex;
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
  return state_->generation[label] = state_->next_generation++;
}

bool PageSinks::is_current(const std::string& label, uint64_t generation) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->generation.find(label);
  return it != state_->generation.end() && it->second == generation;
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
  std::lock_guard lock(state_->mutex);
  auto it = state_->generation.find(label_);
  if (state_->stopped || it == state_->generation.end() || it->second != generation_) return false;
  state_->post({label_, generation_, std::move(script)});
  return true;
}

void PageSink::reply(uint64_t id, Result<Json> result) {
  const bool ok = result.ok();
  Json value = ok ? std::move(result).value() : Json(result.error());
  state_->post_unless_stopped({label_, generation_, resolve_script(id, ok, value)});
}

}  // namespace zv::platform
