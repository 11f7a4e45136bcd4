#pragma once
// Where events and per-call channel messages go: the desktop layer forwards them to the pages,
// the headless tools print them.

#include <cstdint>
#include <string>

#include "core/json.hpp"

namespace zv {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Broadcast to every page.
  virtual void emit(const std::string& event, const Json& payload) = 0;
  // One message on the page's channel `id`; false when the channel is gone.
  virtual bool send_channel(uint32_t id, const Json& message) = 0;
};

}  // namespace zv
