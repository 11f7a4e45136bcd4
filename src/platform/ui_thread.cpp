#include "platform/ui_thread.hpp"

#include "platform/ui_queue.hpp"

namespace zv::platform {
namespace {

// Lives for the whole process (never destroyed): threads that outlive the main loop may still
// post while the program ends.
UiQueue& main_queue() {
  static auto* queue = new UiQueue(UiQueue::Options{});
  return *queue;
}

}  // namespace

void post_to_ui(std::function<void()> job) {
  main_queue().post_job(std::move(job));
}

void post_page_script(PageScript script) {
  main_queue().post_script(std::move(script));
}

void set_page_script_evaluator(std::function<void(const PageScript&)> evaluate) {
  main_queue().set_evaluator(std::move(evaluate));
}

}  // namespace zv::platform
