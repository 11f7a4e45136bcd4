#pragma once
// One-shot relays for the page to reach services on the internet: the whole answer as text.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace zv::bridge {

struct HttpProxyRequest {
  std::string url;
  std::optional<std::string> method;
  std::optional<std::map<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::optional<uint64_t> timeout_secs;
};

// Any status succeeds: `{"status":N,"body":"…"}` as compact JSON text, `status` first.
Result<std::string> http_proxy_request(const HttpProxyRequest& request);

// The body of a 2xx answer, unparsed; any other status fails.
Result<std::string> http_get_json(const std::string& url);

}  // namespace zv::bridge
