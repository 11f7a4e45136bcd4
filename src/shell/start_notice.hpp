#pragma once
// What the start did that the user hears of from the window, not only from the log: the
// settling of a move an earlier run was killed in. The start runs before the page is there to
// hear an event, so the page's first read of the platform information carries it, once. A
// settling that takes long runs beside the page: the first read then says that it runs, and its
// end is told by an event to a page that heard that, or by the first read to one that did not.

#include <optional>
#include <string>

namespace zv::shell {

struct StartNotice {
  std::string text;
  bool failed = false;   // what the start tried could not be done
  bool running = false;  // still running: its end is told later
};

// The event that tells a page which heard that the settling runs how it ended.
inline constexpr const char* kStartNoticeEvent = "start-notice";

void set_start_notice(StartNotice notice);
// The notice, the first time it is asked for; none after that, or when there was none.
std::optional<StartNotice> take_start_notice();
// Puts the end of what a running notice said runs in its place: true when the page already took
// that one, and hears the end only by the event.
bool end_start_notice(StartNotice ended);

}  // namespace zv::shell
