#pragma once
// The one way work reaches the GTK thread: functions posted from any thread run there, from the
// main loop (never on the caller's thread), in the order they were posted, so replies, events
// and channel messages keep their order.

#include <functional>

namespace zv::platform {

void post_to_ui(std::function<void()> job);

}  // namespace zv::platform
