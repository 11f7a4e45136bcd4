#pragma once
// Pieces every relay command shares: method and header handling, time-outs, failure texts.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/http_client.hpp"
#include "core/result.hpp"

namespace zv::bridge {

// What the page asks a relay to send.
struct RelayRequest {
  std::string url;
  std::optional<std::string> method;
  std::optional<std::map<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::optional<uint64_t> timeout_secs;
};

// The page's method in upper case, "GET" when none is given.
std::string upper_method(const std::optional<std::string>& method);
// `method` when it is one of `sent_as_is`, else "GET".
std::string relayed_method(const std::string& method,
                           std::initializer_list<std::string_view> sent_as_is);

void add_headers(HttpRequest& request,
                 const std::optional<std::map<std::string, std::string>>& headers);

// Seconds from the page as a time-out (absurdly large values are capped, not overflowed).
std::chrono::milliseconds seconds_timeout(uint64_t seconds);

// "HTTP {method} failed ({url}): {cause}".
std::string send_failure_text(const std::string& method, const std::string& url,
                              const std::string& cause);

// Whether a status is 2xx.
inline bool is_success_status(long status) {
  return status >= 200 && status <= 299;
}

}  // namespace zv::bridge
