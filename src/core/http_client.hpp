#pragma once
// The one HTTP client (libcurl) behind every request the application makes: http and https
// only, with per-use profiles (proxy or not, user agent, time-outs, redirects, streaming).
//
// What every request gets, whatever its profile: a URL's "user:password@" is never sent as
// credentials; a redirect to another origin (scheme, host or port) carries neither the caller's
// credential headers nor a body; no wait for an answer's head is endless; a body is limited
// while it is read.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace zv {

// A peer that has not finished its status line and headers by then is not going to.
inline constexpr std::chrono::seconds kHeadTimeout{30};
// What `http_request` holds of a body at most: the answers it is used for are documents.
inline constexpr uint64_t kMaxHeldBodyBytes = uint64_t{64} << 20;

// A transfer that moves fewer than `bytes_per_second` on average for a whole `window` ends.
struct LowSpeedLimit {
  uint32_t bytes_per_second = 0;
  std::chrono::seconds window{0};
  bool operator==(const LowSpeedLimit&) const = default;
};
// For the downloads, which have no time limit: below 1 KiB/s for a minute, a file of a few
// MiB takes hours and one of the size limit weeks, while a line that merely stutters (a pause
// the idle limit allows, a slow mobile link) averages far more over that minute.
inline constexpr LowSpeedLimit kDownloadLowSpeed{1024, std::chrono::seconds{60}};

struct HttpRequest {
  std::string method = "GET";
  std::string url;  // spaces and non-ASCII characters get percent-encoded
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  // Whole request; none waits without end.
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::chrono::milliseconds> connect_timeout;
  // false: go direct, whatever the proxy variables say (loopback requests).
  bool use_proxy = true;
  // none: send no User-Agent header at all.
  std::optional<std::string> user_agent;
  bool follow_redirects = true;
  // When set, a redirect is followed only to a URL this accepts.
  std::function<bool(const std::string& url)> redirect_allowed;
  // Without a `timeout`: from the start of the request to the end of the final answer's head
  // (redirects included); the body has its own rules.
  std::chrono::milliseconds head_timeout = kHeadTimeout;
  // The transfer ends when no byte of the body came for this long (none: it may pause at will).
  std::optional<std::chrono::milliseconds> idle_timeout;
  // Only without a `timeout`: the transfer ends, with an error naming the speed, when it crawls.
  std::optional<LowSpeedLimit> low_speed;
  // The body ends with an error naming the limit once it passes this (a Content-Length above it
  // is refused before the body is read). `http_request` applies kMaxHeldBodyBytes when none.
  std::optional<uint64_t> max_body_bytes;
};

struct HttpResponse {
  long status = 0;
  // Header names lower-cased, in arrival order (of the final response).
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // empty for streamed requests
};

// Sends the request and reads the whole body. The error text is the client's description
// (for example "Couldn't connect to server"). On failure `head_received`, when given, tells
// whether the answer's head had arrived (the body failed) or not (the request failed).
Result<HttpResponse> http_request(const HttpRequest& request, bool* head_received = nullptr);

// Streams the body: `on_head` gets status and headers once they are known (before any chunk),
// `on_chunk` every piece of the body as it arrives; a false return from either stops the
// transfer (that is no error). The result carries status and headers; its error is the
// transfer's failure.
Result<HttpResponse> http_request_streaming(const HttpRequest& request,
                                            const std::function<bool(const HttpResponse&)>& on_head,
                                            const std::function<bool(std::string_view)>& on_chunk);

// The Content-Length a head declares; none when absent or not a plain number.
std::optional<uint64_t> content_length(const HttpResponse& head);

// Scheme of a URL in lower case ("http", "https", ...), parsed properly; none when it is not a URL.
std::optional<std::string> url_scheme(const std::string& url);
// Host of a URL as parsed ("127.0.0.1", "localhost", "::1"), none when unparsable.
std::optional<std::string> url_host(const std::string& url);
// Whether a URL carries user information ("user:password@" before the host).
bool url_has_userinfo(const std::string& url);
// Percent-encodes a URL path segment.
std::string url_encode_component(std::string_view text);

}  // namespace zv
