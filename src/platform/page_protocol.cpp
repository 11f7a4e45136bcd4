/*
 * Parses the page's posted calls and builds the scripts the shell evaluates in a page; every value
 * placed in a script goes through js, so strings arrive as JSON literals and cannot break the
 * surrounding code.
 */
#include "platform/page_protocol.hpp"

#include <random>

namespace zv::platform {
namespace {

// JSON is valid JavaScript; invalid UTF-8 in a value is replaced rather than failing the reply.
std::string js(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Result<PageCall> parse_page_call(const Json& posted, std::string_view token) {
  // The token check comes first: a post lacking the window's exact token is refused whatever its
  // shape.
  if (!posted.is_object() || !posted.contains("token") || !posted["token"].is_string() ||
      posted["token"].get<std::string>() != token)
    return fail("message refused: it does not come from the application's own page");
  // A missing message becomes null, which the shape check refuses.
  const Json& message = posted.contains("message") ? posted["message"] : Json();
  // A negative id is refused here, so reading it as uint64_t below cannot wrap.
  if (!message.is_object() || !message.contains("id") || !message["id"].is_number_integer() ||
      message["id"].get<int64_t>() < 0 || !message.contains("cmd") || !message["cmd"].is_string())
    return fail("message refused: expected {id, cmd, payload}");
  PageCall call;
  call.id = message["id"].get<uint64_t>();
  call.cmd = message["cmd"].get<std::string>();
  // Missing and null payloads both become an empty object.
  call.payload = message.contains("payload") && !message["payload"].is_null() ? message["payload"]
                                                                              : Json::object();
  return call;
}

// Version, token and label are embedded as JSON string literals; the redefined postMessage is
// neither writable nor configurable, so later page scripts cannot undo the wrapping.
std::string shell_init_script(std::string_view version, std::string_view token,
                              std::string_view window_label) {
  // The message handler's prototype is patched in this frame's realm only: other frames keep
  // the plain postMessage and their messages are refused for lack of the token.
  return "(function () {\n"
         "  var handlers = window.webkit && window.webkit.messageHandlers;\n"
         "  var zv = handlers && handlers." +
         std::string(kMessageHandlerName) +
         ";\n"
         "  if (zv) {\n"
         "    var proto = Object.getPrototypeOf(zv);\n"
         "    var post = proto.postMessage;\n"
         "    var token = " +
         js(Json(std::string(token))) +
         ";\n"
         "    Object.defineProperty(proto, 'postMessage', {\n"
         "      value: function (message) { return post.call(this, { token: token, message: "
         "message }); },\n"
         "      writable: false, configurable: false\n"
         "    });\n"
         "  }\n"
         "  window.__ZV_SHELL__ = { version: " +
         js(Json(std::string(version))) +
         ", platform: \"linux\", windowLabel: " + js(Json(std::string(window_label))) +
         " };\n"
         "})();\n";
}

// Each guard in the chain makes the script a no-op when the page has not defined the callback; the
// same holds for event and channel scripts.
std::string resolve_script(uint64_t id, bool ok, const Json& value) {
  return "window.__ZV_SHELL__ && window.__ZV_SHELL__.resolve && window.__ZV_SHELL__.resolve(" +
         std::to_string(id) + ", " + (ok ? "true" : "false") + ", " + js(value) + ");";
}

std::string event_script(std::string_view name, const Json& payload) {
  return "window.__ZV_SHELL__ && window.__ZV_SHELL__.event && window.__ZV_SHELL__.event(" +
         js(Json(std::string(name))) + ", " + js(payload) + ");";
}

std::string channel_script(uint32_t channel, const Json& message) {
  return "window.__ZV_SHELL__ && window.__ZV_SHELL__.channel && window.__ZV_SHELL__.channel(" +
         std::to_string(channel) + ", " + js(message) + ");";
}

std::string new_page_token() {
  std::random_device rd;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  // 32 hex digits from the system random device, each holding 4 bits: 128 bits per token.
  for (int i = 0; i < 32; ++i) token.push_back(kHex[rd() % 16]);
  return token;
}

}  // namespace zv::platform
