#pragma once
// The one way work reaches the GTK thread: functions and page scripts posted from any thread run
// there, from the main loop (never on the caller's thread), in the order they were posted, so
// replies, events and channel messages keep their order.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zv::platform {

void post_to_ui(std::function<void()> job);

// A script for the page shown in window `label` as page `generation` (0: whichever page is
// current; an empty label: every window).
struct PageScript {
  std::string label;
  uint64_t generation = 0;
  std::string script;
  // Let go of once the page has run the script, or once the script is dropped: how a sender
  // learns that the page caught up with what it was sent.
  std::vector<std::shared_ptr<void>> receipts;
};

// Queues a script like a job; every script for a page goes through here, so none overtakes
// another. Scripts for the same page that are next to each other in the queue are evaluated
// together, as one script (up to a size cap), so a fast stream of channel messages costs one
// evaluation per main-loop pass rather than one per message.
void post_page_script(PageScript script);

// Who evaluates the page scripts (GTK thread); scripts posted while there is none are dropped.
void set_page_script_evaluator(std::function<void(const PageScript&)> evaluate);

}  // namespace zv::platform
