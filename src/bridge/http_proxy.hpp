#pragma once
// One-shot relays for the page to reach services on the internet: the whole answer as text.

#include <string>

#include "bridge/relay_request.hpp"
#include "core/result.hpp"

namespace zv::bridge {

// Any status succeeds: `{"status":N,"body":"…"}` as compact JSON text, `status` first.
// The request is taken whole: its body goes out without a copy.
Result<std::string> http_proxy_request(RelayRequest request);

// The body of a 2xx answer, unparsed; any other status fails.
Result<std::string> http_get_json(const std::string& url);

}  // namespace zv::bridge
