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
  // An answer whose body then fails (or passes kMaxHeldBodyBytes) means the backend took the
  // work on: doing it here as well would do it twice.
  bool head_received = false;
  auto response = http_request(request, &head_received);
  if (!response && head_received) {
    return Result<Json>(fail("read backend response failed: " + response.error()));
  }
  if (!response) return std::nullopt;
  if (response->status < 200 || response->status > 299) {
    return Result<Json>(
        fail("Backend returned " + http_status_text(response->status) + ": " + response->body));
  }
  auto parsed = parse_json(response->body);
  if (!parsed) return Result<Json>(fail(parse_prefix + ": " + parsed.error()));
  return parsed;
}

}  // namespace zv::data
