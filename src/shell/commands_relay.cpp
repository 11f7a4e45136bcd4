// Commands of HTTP relays, downloads and file reads.
#include "bridge/backend_fetch.hpp"
#include "bridge/downloads.hpp"
#include "bridge/file_base64.hpp"
#include "bridge/http_proxy.hpp"
#include "shell/args.hpp"
#include "shell/command_table.hpp"
#include "shell/handler_helpers.hpp"

namespace zv::shell {

namespace {

// url, method?, headers?, body?, timeoutSecs?: the arguments both relays take, in this order.
Result<bridge::RelayRequest> relay_args(const Call& c) {
  // Only url is required. The order of these steps decides which argument's error is reported when
  // several are bad.
  ZV_TRY(url, arg_text(c, "url"));
  ZV_TRY(method, arg_opt_text(c, "method"));
  ZV_TRY(headers, arg_opt_text_map(c, "headers"));
  ZV_TRY(body, arg_opt_text(c, "body"));
  ZV_TRY(timeout, arg_opt_u64(c, "timeoutSecs"));
  return bridge::RelayRequest{std::move(url), std::move(method), std::move(headers),
                              std::move(body), timeout};
}

}  // namespace

// backend_fetch runs on the dispatcher's thread and streams through a channel, while
// http_proxy_request sends the same decoded request to the blocking pool.
void register_relay_commands(HandlerRegistry& r) {
  r.add("backend_fetch", [](const Call& c) -> Result<Json> {
    // The channel is decoded before the request, so a bad onEvent is the error reported even when
    // url is also bad.
    ZV_TRY(channel, arg_channel(c, "onEvent"));
    ZV_TRY(req, relay_args(c));
    // send answers false when the call has no event sink, so backend_fetch can tell that a message
    // was not delivered; the sink is captured by value and lives as long as send.
    auto send = [events = c.context.events, channel](const Json& message) {
      return events != nullptr && events->send_channel(channel, message);
    };
    ZV_TRY(response, bridge::backend_fetch(req, send));
    return bridge::to_json(response);
  });
  r.add("download_file", [](const Call& c) -> Result<Json> {
    ZV_TRY(url, arg_text(c, "url"));
    ZV_TRY(filename, arg_text(c, "filename"));
    return to_json_result(bridge::download_file(url, filename));
  });
  r.add("http_get_json", [](const Call& c) -> Result<Json> {
    ZV_TRY(url, arg_text(c, "url"));
    return on_blocking_pool([=] { return bridge::http_get_json(url); });
  });
  r.add("http_proxy_request", [](const Call& c) -> Result<Json> {
    ZV_TRY(req, relay_args(c));
    // mutable lets the captured request be moved into the operation instead of copied, since the
    // task runs once.
    return on_blocking_pool(
        [req = std::move(req)]() mutable { return bridge::http_proxy_request(std::move(req)); });
  });
  r.add("read_file_base64", [](const Call& c) -> Result<Json> {
    ZV_TRY(path, arg_text(c, "path"));
    return to_json_result(bridge::read_file_base64(path));
  });
}

}  // namespace zv::shell
