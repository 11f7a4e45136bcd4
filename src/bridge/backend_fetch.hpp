#pragma once
// The streamed relay from the page to the local backend: the answer's head comes back at once,
// its body follows piece by piece on the call's own channel.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/relay_request.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace zv::bridge {

struct BackendFetchResponse {
  uint16_t status = 0;
  // Lower-cased names in the answer's order; a value that is not plain ASCII is "".
  std::vector<std::pair<std::string, std::string>> headers;
};
// {"status": N, "headers": {name: value}}, the last of a repeated name winning.
Json to_json(const BackendFetchResponse& response);

// Delivers one `BackendFetchEvent` on the call's channel; false once the channel is gone.
using ChannelSender = std::function<bool(const Json& message)>;

// Only plain http to 127.0.0.1, localhost or ::1, without user information.
bool is_loopback_http_url(const std::string& url);

// Sends the request and answers its head; the body then streams to `send` as "chunk"
// messages followed by one "done" or "error", from a detached task.
Result<BackendFetchResponse> backend_fetch(const RelayRequest& request, ChannelSender send);

}  // namespace zv::bridge
