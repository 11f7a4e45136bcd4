#pragma once
// Runs a function on the GTK thread and waits for its answer, for the few requests whose result
// the caller needs (building the tray, starting a window drag). The GTK thread never waits for
// another thread, so this cannot deadlock; when the main loop has already ended, `fallback` is
// the answer after `timeout`.

#include <glib.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "platform/ui_thread.hpp"

namespace zv::platform {

template <class T>
T call_on_ui(std::function<T()> fn, T fallback, std::chrono::milliseconds timeout) {
  if (g_main_context_is_owner(g_main_context_default())) return fn();
  auto promise = std::make_shared<std::promise<T>>();
  auto answer = promise->get_future();
  post_to_ui([promise, fn = std::move(fn)] { promise->set_value(fn()); });
  if (answer.wait_for(timeout) != std::future_status::ready) return fallback;
  return answer.get();
}

}  // namespace zv::platform
