#pragma once
// The streamed relay from the page to the local backend: the answer's head comes back at once,
// its body follows piece by piece on the call's own channel.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/relay_request.hpp"
#include "core/http_client.hpp"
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

// How long a call that names no time limit waits for the answer's head: the backend's longest
// answers (a compile, a review) take minutes before their head. The body has no limit (the
// chat's stream lasts as long as the chat).
inline constexpr std::chrono::seconds kBackendHeadTimeout{300};

// The request a relay call sends: the caller's `timeout_secs` bounds the whole call, else the
// head waits up to kBackendHeadTimeout.
HttpRequest backend_request(const RelayRequest& request);

// Only plain http to 127.0.0.1, localhost or ::1, without user information.
bool is_loopback_http_url(const std::string& url);

// Sends the request and answers its head; the body then streams to `send` as "chunk"
// messages followed by one "done" or "error", from a detached task.
Result<BackendFetchResponse> backend_fetch(const RelayRequest& request, ChannelSender send);

}  // namespace zv::bridge
