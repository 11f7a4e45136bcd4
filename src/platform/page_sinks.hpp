#pragma once
// The way back to the pages: replies, events and channel messages of every page load, all
// through the page-script queue, so none overtakes another. Tasks that answer late (a relay's
// body, pip's lines, a download's progress) share the sink of their page; once the desktop
// stops, everything they send is dropped, so nothing reaches a desktop that is being torn
// down. Any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/events.hpp"
#include "core/result.hpp"
#include "platform/ui_thread.hpp"

namespace zv::platform {

class PageSink;

class PageSinks {
 public:
  // Queues the script; it must not drop it right away (its receipts take the sinks' lock).
  using Post = std::function<void(PageScript)>;
  explicit PageSinks(Post post = post_page_script);
  ~PageSinks();  // stops
  PageSinks(const PageSinks&) = delete;
  PageSinks& operator=(const PageSinks&) = delete;

  // A window that shows no page yet.
  void add_window(const std::string& label);
  bool has_window(const std::string& label);
  // The window shows a new page; its generation.
  uint64_t page_committed(const std::string& label);
  bool is_current(const std::string& label, uint64_t generation);

  // The sink of one page load; the same one for every call of that page.
  std::shared_ptr<PageSink> sink_for(const std::string& label, uint64_t generation);

  // An event for every window's page, and for the page of one window.
  void emit(const std::string& event, const Json& payload);
  void emit_to(const std::string& label, const std::string& event, const Json& payload);

  // From now on nothing is posted; sends answer false.
  void stop();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Events and channel messages of one page load of one window, and the replies to its calls.
class PageSink : public EventSink, public std::enable_shared_from_this<PageSink> {
 public:
  // Channel messages posted but not yet run by the page stay below this many bytes: a stream
  // (a relay's body) goes at the page's pace instead of piling up in the page's process, where
  // running a backlog holds off its drawing.
  static constexpr size_t kUnreadChannelBytes = size_t{64} << 10;

  PageSink(std::shared_ptr<PageSinks::State> state, std::string label, uint64_t generation);

  void emit(const std::string& event, const Json& payload) override;
  // False when the page is no longer shown or the desktop stopped. Off the GTK thread, waits
  // while this page has kUnreadChannelBytes of channel messages not yet run (a message larger
  // than that goes once the page has caught up).
  bool send_channel(uint32_t id, const Json& message) override;
  void reply(uint64_t id, Result<Json> result);

  const std::string& label() const { return label_; }
  uint64_t generation() const { return generation_; }

 private:
  std::shared_ptr<PageSinks::State> state_;
  std::string label_;
  uint64_t generation_;
  size_t unread_bytes_ = 0;  // under the state's mutex
};

}  // namespace zv::platform
