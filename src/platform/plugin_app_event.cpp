// The application plug-in (identity) and the event plug-in (events between pages).
#include <algorithm>
#include <atomic>
#include <cctype>

#include "platform/plugin_handlers.hpp"
#include "shell/args.hpp"

namespace zv::platform {
namespace {

// Accepts only non-empty names made of letters, digits and "-", "/", ":", "_"; the lambda takes
// unsigned char so isalnum gets a value it accepts for bytes above 127.
bool valid_event_name(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

Result<std::string> event_name(const shell::Call& args) {
  ZV_TRY(name, shell::arg_text(args, "event"));
  if (!valid_event_name(name))
    return fail("invalid event name `" + name +
                "`: only letters, digits and \"-\", \"/\", \":\", \"_\" are allowed");
  return name;
}

// A missing "payload" becomes JSON null rather than an error.
Json event_payload(const shell::Call& args) {
  auto it = args.payload.json.find("payload");
  return it == args.payload.json.end() ? Json(nullptr) : *it;
}

// `target` is a window label, or {kind, label}.
Result<std::string> target_label(const shell::Call& args) {
  auto it = args.payload.json.find("target");
  if (it != args.payload.json.end() && it->is_string()) return it->get<std::string>();
  if (it != args.payload.json.end() && it->is_object() && it->contains("label") &&
      (*it)["label"].is_string())
    return (*it)["label"].get<std::string>();
  // Any other shape, including an object whose "label" is not a string, is refused.
  return fail("invalid args `target` for command `emit_to`: expected a window label");
}

}  // namespace

void app_plugin(PluginEnv& env, PluginRequest& request) {
  const std::string& cmd = request.cmd;
  // Identity answers come straight from the app context; any other command of this plug-in is
  // answered as unavailable.
  if (cmd == "version") return request.reply(Json(env.context.version));
  if (cmd == "name") return request.reply(Json(env.context.product_name));
  if (cmd == "identifier") return request.reply(Json(env.context.identifier));
  request.reply(plugin_unavailable(request));
}

void event_plugin(PluginEnv& env, PluginRequest& request) {
  // One counter for the whole process, starting at 1, so each listen gets a new id.
  static std::atomic<uint64_t> next_listener{1};
  const std::string& cmd = request.cmd;
  // Pages keep their listeners themselves; the ids only pair listen with unlisten.
  if (cmd == "listen") return request.reply(Json(next_listener++));
  if (cmd == "unlisten") return request.reply(Json(nullptr));
  // Every remaining command needs a valid event name, so even an unknown command with a bad or
  // missing name answers with that error rather than unavailable.
  auto name = event_name(request.args);
  if (!name) return request.reply(std::move(name).take_error());
  if (cmd == "emit") {
    // The event is handed to the calling page's sink only when the call has one; either way the
    // reply is null.
    if (request.caller.page) request.caller.page->emit(*name, event_payload(request.args));
    return request.reply(Json(nullptr));
  }
  if (cmd == "emit_to") {
    auto label = target_label(request.args);
    if (!label) return request.reply(std::move(label).take_error());
    // Sent through the host to the labelled window only; the reply is null whatever the host does
    // with the label.
    env.host.emit_to(*label, *name, event_payload(request.args));
    return request.reply(Json(nullptr));
  }
  request.reply(plugin_unavailable(request));
}

}  // namespace zv::platform
