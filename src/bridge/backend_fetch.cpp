#include "bridge/backend_fetch.hpp"

#include <algorithm>
#include <future>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "bridge/relay_request.hpp"
#include "core/executor.hpp"
#include "core/http_client.hpp"
#include "core/utf8.hpp"

namespace zv::bridge {

namespace {

using namespace std::chrono_literals;
using HeadPromise = std::promise<Result<HttpResponse>>;

bool is_plain_header_value(const std::string& value) {
  return std::all_of(value.begin(), value.end(),
                     [](unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

BackendFetchResponse convert_head(const HttpResponse& head) {
  BackendFetchResponse out;
  out.status = static_cast<uint16_t>(head.status);
  for (const auto& [name, value] : head.headers) {
    out.headers.emplace_back(name, is_plain_header_value(value) ? value : "");
  }
  return out;
}

Json chunk_message(std::string text) {
  return Json{{"event", "chunk"}, {"data", {{"text", std::move(text)}}}};
}

Json error_message(const std::string& text) {
  return Json{{"event", "error"}, {"data", {{"message", text}}}};
}

// Runs the whole transfer: hands the head to the waiting command, then streams the body.
// A character cut between two pieces is carried over and sent whole.
void stream_response(const HttpRequest& request, HeadPromise& head_promise,
                     const ChannelSender& send) {
  bool head_given = false;
  bool delivered = true;
  Utf8StreamDecoder decoder;
  auto result = http_request_streaming(
      request,
      [&](const HttpResponse& head) {
        head_given = true;
        head_promise.set_value(head);
        return true;
      },
      [&](std::string_view piece) {
        std::string text = decoder.feed(piece);
        if (text.empty()) return true;
        delivered = send(chunk_message(std::move(text)));
        return delivered;
      });
  if (!head_given) {
    head_promise.set_value(result ? fail("no response received") : std::move(result).take_error());
    return;
  }
  if (!delivered) return;
  if (std::string rest = decoder.finish(); !rest.empty() && !send(chunk_message(std::move(rest)))) {
    return;
  }
  send(result ? Json{{"event", "done"}} : error_message(result.error()));
}

}  // namespace

Json to_json(const BackendFetchResponse& response) {
  // A head may name tens of thousands of headers: each finds its place through an index, not
  // by a search of those before it.
  Json headers = Json::object();
  auto& members = headers.get_ref<Json::object_t&>();
  std::unordered_map<std::string_view, size_t> place;
  for (const auto& [name, value] : response.headers) {
    auto [at, fresh] = place.emplace(name, members.size());
    if (fresh) {
      members.emplace_back(name, value);
    } else {
      members.begin()[at->second].second = value;
    }
  }
  return Json{{"status", response.status}, {"headers", std::move(headers)}};
}

bool is_loopback_http_url(const std::string& url) {
  if (url_scheme(url) != "http" || url_has_userinfo(url)) return false;
  auto host = url_host(url);
  if (!host) return false;
  std::string h = *host;
  std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return std::tolower(c); });
  return h == "127.0.0.1" || h == "localhost" || h == "::1";
}

HttpRequest backend_request(const RelayRequest& req) {
  HttpRequest http;
  http.method = relayed_method(upper_method(req.method), {"POST", "PUT", "PATCH", "DELETE"});
  http.url = req.url;
  add_headers(http, req.headers);
  http.body = req.body;
  http.use_proxy = false;
  http.connect_timeout = 10s;
  if (req.timeout_secs) http.timeout = seconds_timeout(*req.timeout_secs);
  http.head_timeout = kBackendHeadTimeout;
  http.redirect_allowed = is_loopback_http_url;
  return http;
}

Result<BackendFetchResponse> backend_fetch(const RelayRequest& req, ChannelSender send) {
  if (!is_loopback_http_url(req.url)) return fail("backend_fetch only allows localhost URLs");
  const std::string method = upper_method(req.method);

  HttpRequest http = backend_request(req);
  auto head_promise = std::make_shared<HeadPromise>();
  auto head = head_promise->get_future();
  spawn_detached([http = std::move(http), head_promise, send = std::move(send)] {
    try {
      stream_response(http, *head_promise, send);
    } catch (...) {
      // Whatever failed before the head reached the command still answers it.
      try {
        head_promise->set_value(fail("the relay stopped unexpectedly"));
      } catch (const std::future_error&) {
      }
    }
  });
  auto answered = head.get();
  if (!answered) return fail(send_failure_text(method, req.url, answered.error()));
  return convert_head(*answered);
}

}  // namespace zv::bridge
