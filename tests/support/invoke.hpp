#pragma once
// Calls a command through the real dispatcher, headless, collecting events.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/events.hpp"
#include "core/subprocess.hpp"
#include "shell/dispatcher.hpp"

namespace zv::test {

class RecordingSink : public EventSink {
 public:
  void emit(const std::string& event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events.emplace_back(event, payload);
  }
  bool send_channel(uint32_t id, const Json& message) override {
    std::lock_guard lock(mutex_);
    channel_messages.emplace_back(id, message);
    return true;
  }
  std::vector<std::pair<std::string, Json>> events;
  std::vector<std::pair<uint32_t, Json>> channel_messages;

 private:
  std::mutex mutex_;
};

// A sink the caller owns, for a context that shares its sink.
inline std::shared_ptr<EventSink> borrowed(EventSink* sink) {
  return {std::shared_ptr<EventSink>(), sink};
}

inline Result<Json> invoke(const std::string& name, Json payload = Json::object(),
                           EventSink* sink = nullptr) {
  shell::Context ctx;
  ctx.events = borrowed(sink);
  ctx.window_label = "main";
  return shell::dispatch_and_wait(name, shell::Payload{std::move(payload), false}, ctx);
}

// One command run by zv-invoke in a process of its own, as scripts and the wrappers run them,
// with `env` set for it; its error is "<command>: <its standard error>".
inline Status invoke_process(const std::string& command, const Json& payload,
                             std::vector<std::pair<std::string, std::string>> env = {}) {
  SpawnOptions o;
  o.argv = {ZV_INVOKE_PATH, command, payload.dump()};
  for (auto& [k, v] : env) o.set_env(k, v);
  auto ran = run_capture(std::move(o));
  if (!ran) return fail(ran.error());
  if (!ran->status.success()) return fail(command + ": " + ran->err);
  return {};
}

}  // namespace zv::test
