#pragma once
// One call of a named command, as the page (or a tool) delivers it.

#include <functional>
#include <memory>
#include <string>

#include "core/events.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "shell/desktop_host.hpp"

namespace zv::shell {

struct Payload {
  Json json;               // normally an object of camelCase arguments
  bool raw_bytes = false;  // the page sent a byte payload instead of JSON
};

// What the framework supplies instead of the page.
struct Context {
  // Shared: a task that keeps sending after its answer (a stream) keeps its sink.
  std::shared_ptr<EventSink> events;
  DesktopHost* host = nullptr;
  std::string window_label;  // the calling window
};

struct Call {
  std::string name;
  Payload payload;
  Context context;
};

enum class CommandKind { Sync, Async, AsyncPool };

// Decodes the call's arguments and runs the operation; the JSON answer or the error text.
using Handler = std::function<Result<Json>(const Call&)>;

}  // namespace zv::shell
