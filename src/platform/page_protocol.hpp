#pragma once
// The wire contract between the shell and its pages.
//
// The page posts {id, cmd, payload} to the script message handler "zv"; the script injected at
// document start wraps every post as {token, message}, so only the top frame of our own page
// (which alone knows the window's token) can reach the commands. Replies, events and channel
// messages are scripts evaluated in the page, calling into window.__ZV_SHELL__.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace zv::platform {

inline constexpr std::string_view kMessageHandlerName = "zv";

struct PageCall {
  uint64_t id = 0;
  std::string cmd;
  Json payload;
};

// Unwraps a posted message; refuses one without the window's token or of the wrong shape.
Result<PageCall> parse_page_call(const Json& posted, std::string_view token);

// The script injected before the page's own scripts; it tells the page which window it runs in.
std::string shell_init_script(std::string_view version, std::string_view token,
                              std::string_view window_label);

std::string resolve_script(uint64_t id, bool ok, const Json& value);
std::string event_script(std::string_view name, const Json& payload);
std::string channel_script(uint32_t channel, const Json& message);

// A fresh random token (hex) for one window.
std::string new_page_token();

}  // namespace zv::platform
