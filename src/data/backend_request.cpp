#include "data/backend_request.hpp"

#include <chrono>

#include "core/http_client.hpp"
#include "data/http_status_text.hpp"

namespace zv::data {

std::optional<Result<Json>> post_to_local_backend(uint16_t port, const std::string& path,
                                                  const Json& body, long timeout_secs,
                                                  const std::string& parse_prefix) {
  HttpRequest request;
  request.method = "POST";
  request.url = "http://127.0.0.1:" + std::to_string(port) + path;
  request.headers = {{"content-type", "application/json"}};
  request.body = body.dump();
  request.timeout = std::chrono::seconds(timeout_secs);
  request.use_proxy = false;
  request.follow_redirects = false;
  request.max_body_bytes = kMaxHeldBodyBytes;
  // Once an answer came, the backend took the work on (doing it here as well would do it
  // twice): a body that then fails, or passes the limit, is that answer's error.
  std::optional<long> status;
  std::string text;
  auto response = http_request_streaming(
      request,
      [&](const HttpResponse& head) {
        status = head.status;
        return true;
      },
      [&](std::string_view chunk) {
        text.append(chunk);
        return true;
      });
  if (!status) return std::nullopt;
  if (*status < 200 || *status > 299) {
    return Result<Json>(
        fail("Backend returned " + http_status_text(*status) + ": " + (response ? text : "")));
  }
  if (!response) return Result<Json>(fail(parse_prefix + ": " + response.error()));
  auto parsed = parse_json(text);
  if (!parsed) return Result<Json>(fail(parse_prefix + ": " + parsed.error()));
  return parsed;
}

}  // namespace zv::data
