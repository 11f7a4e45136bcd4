#pragma once
// What the start did that the user hears of from the window, not only from the log: the
// settling of a move an earlier run was killed in. The start runs before the page is there to
// hear an event, so the page's first read of the platform information carries it, once.

#include <optional>
#include <string>

namespace zv::shell {

struct StartNotice {
  std::string text;
  bool failed = false;  // what the start tried could not be done
};

void set_start_notice(StartNotice notice);
// The notice, the first time it is asked for; none after that, or when there was none.
std::optional<StartNotice> take_start_notice();

}  // namespace zv::shell
