#include "bridge/http_proxy.hpp"

#include "bridge/relay_request.hpp"
#include "bridge/response_text.hpp"
#include "core/http_client.hpp"
#include "core/json.hpp"
#include "data/http_status_text.hpp"

namespace zv::bridge {

namespace {

using namespace std::chrono_literals;

constexpr const char* kUserAgent = "zelmorvin-desktop/1.0";

// The page reaches the internet, never local files or other protocols.
std::optional<std::string> scheme_refusal(const std::string& url) {
  auto scheme = url_scheme(url);
  if (!scheme) return "invalid URL";
  if (*scheme != "http" && *scheme != "https") return "URL scheme is not allowed";
  return std::nullopt;
}

HttpRequest internet_request(const std::string& url, std::chrono::milliseconds timeout) {
  HttpRequest http;
  http.url = url;
  http.user_agent = kUserAgent;
  http.timeout = timeout;
  return http;
}

}  // namespace

Result<std::string> http_proxy_request(RelayRequest req) {
  const std::string method = upper_method(req.method);
  if (auto refused = scheme_refusal(req.url)) {
    return fail(send_failure_text(method, req.url, *refused));
  }
  HttpRequest http = internet_request(req.url, req.timeout_secs ? seconds_timeout(*req.timeout_secs)
                                                                : std::chrono::milliseconds(30s));
  // Every method the page uses goes out as itself.
  http.method =
      relayed_method(method, {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"});
  add_headers(http, req.headers);
  http.body = std::move(req.body);

  // The body is held whole, so it is limited (kMaxHeldBodyBytes) while it is read.
  bool head_received = false;
  auto response = http_request(http, &head_received);
  http.body.reset();
  if (!response) {
    if (head_received) return fail("read response body failed: " + response.error());
    return fail(send_failure_text(method, req.url, response.error()));
  }
  // Built by moves: the body is held once as text, then once as the JSON answer.
  Json result = Json::object();
  result["status"] = response->status;
  result["body"] = response_text(std::move(*response));
  return result.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<std::string> http_get_json(const std::string& url) {
  if (auto refused = scheme_refusal(url)) return fail(send_failure_text("GET", url, *refused));
  bool head_received = false;
  auto response = http_request(internet_request(url, 15s), &head_received);
  if (!response) {
    if (head_received) return fail("read response body failed: " + response.error());
    return fail(send_failure_text("GET", url, response.error()));
  }
  if (!is_success_status(response->status)) {
    return fail(send_failure_text("GET", url, data::http_status_error_text(response->status, url)));
  }
  return response_text(std::move(*response));
}

}  // namespace zv::bridge
