#pragma once
// Calls a plug-in command through the router as a page would, and waits for its answer.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "platform/plugin_commands.hpp"
#include "platform/plugin_router.hpp"
#include "support/invoke.hpp"

namespace zv::test {

inline Result<Json> call_plugin(platform::PluginRouter& router, const std::string& name,
                                Json payload = Json::object(), const std::string& label = "main",
                                bool local_page = true, EventSink* page = nullptr) {
  auto split = platform::split_plugin_command(name);
  if (!split) return fail("not a plug-in command: " + name);
  auto answer = std::make_shared<std::promise<Result<Json>>>();
  auto future = answer->get_future();
  router.route({label, local_page, borrowed(page)}, split->first, split->second, payload,
               [answer](Result<Json> r) { answer->set_value(std::move(r)); });
  return future.get();
}

}  // namespace zv::test
