// The dialog plug-in (native open, save and message dialogs) and the file-system plug-in, whose
// one command writes a text file to a path the save dialog returned in this run.
#include <filesystem>

#include "core/executor.hpp"
#include "data/file_helpers.hpp"
#include "platform/plugin_handlers.hpp"
#include "shell/args.hpp"

namespace zv::platform {
namespace {

// Lexical normalisation only, without touching the file system, so "dir/../f.txt" and "f.txt"
// compare equal, while a symlink and its target do not.
std::string normal_path(const std::string& path) {
  return std::filesystem::path(path).lexically_normal().string();
}

Result<FileDialogOptions> file_dialog_options(const PluginRequest& request) {
  const Json& payload = request.args.payload.json;
  auto it = payload.find("options");
  // A missing or non-object "options" is treated as empty, so every field takes its default.
  Json options = it != payload.end() && it->is_object() ? *it : Json::object();
  FileDialogOptions parsed;
  parsed.save = request.cmd == "save";
  parsed.title = option_text(options, "title");
  parsed.default_path = option_text(options, "defaultPath");
  // Directory and multiple selection apply only to open dialogs; a save dialog always gets false
  // for both.
  parsed.directory = !parsed.save && option_flag(options, "directory", false);
  parsed.multiple = !parsed.save && option_flag(options, "multiple", false);
  if (auto filters = options.find("filters"); filters != options.end() && filters->is_array()) {
    for (const Json& f : *filters) {
      // A non-object filter fails the whole request, while non-string extensions inside a valid
      // filter are skipped.
      if (!f.is_object())
        return fail("invalid args `options` for command `" + request.cmd +
                    "`: a filter must be {name, extensions}");
      DialogFilter filter{option_text(f, "name"), {}};
      if (auto ext = f.find("extensions"); ext != f.end() && ext->is_array())
        for (const Json& e : *ext)
          if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
      parsed.filters.push_back(std::move(filter));
    }
  }
  return parsed;
}

MessageDialogOptions message_dialog_options(const PluginRequest& request) {
  const Json& payload = request.args.payload.json;
  MessageDialogOptions options;
  options.message = option_text(payload, "message");
  options.title = option_text(payload, "title");
  options.kind = option_text(payload, "kind");
  // ask gets Yes/No with its own label keys; confirm gets OK/Cancel and message only OK, both
  // reading the ok/cancel label keys.
  if (request.cmd == "ask") {
    options.buttons = MessageButtons::YesNo;
    options.ok_label = option_text(payload, "yesButtonLabel");
    options.cancel_label = option_text(payload, "noButtonLabel");
  } else {
    options.buttons = request.cmd == "confirm" ? MessageButtons::OkCancel : MessageButtons::Ok;
    options.ok_label = option_text(payload, "okButtonLabel");
    options.cancel_label = option_text(payload, "cancelButtonLabel");
  }
  return options;
}

}  // namespace

void SavedPaths::add(const std::string& path) {
  std::lock_guard lock(mutex_);
  // Stored normalised, so contains matches any spelling that normalises to the same path.
  paths_.insert(normal_path(path));
}

bool SavedPaths::contains(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return paths_.contains(normal_path(path));
}

void dialog_plugin(PluginEnv& env, PluginRequest& request) {
  const std::string& cmd = request.cmd;
  if (cmd == "open" || cmd == "save") {
    auto options = file_dialog_options(request);
    if (!options) return request.reply(std::move(options).take_error());
    // Copied out because the callback runs after this handler has returned; it captures the reply,
    // these two flags and a reference to the saved paths.
    bool multiple = options->multiple;
    bool save = options->save;
    env.host.file_dialog(request.caller.label, *options,
                         [reply = request.reply, &saved = env.saved_paths, multiple,
                          save](std::vector<std::string> paths) {
                           // A cancelled dialog answers null; a save records its path before
                           // replying, so a following write_text_file to it passes; single
                           // selection answers with the first path, multiple with the whole list.
                           if (paths.empty()) return reply(Json(nullptr));
                           if (save) saved.add(paths.front());
                           if (!multiple) return reply(Json(paths.front()));
                           reply(Json(paths));
                         });
    return;
  }
  if (cmd == "message" || cmd == "ask" || cmd == "confirm") {
    // message answers the string "Ok" whatever the user chose; ask and confirm answer true for
    // OK/Yes and false otherwise.
    bool answers_bool = cmd != "message";
    env.host.message_dialog(request.caller.label, message_dialog_options(request),
                            [reply = request.reply, answers_bool](bool accepted) {
                              reply(answers_bool ? Json(accepted) : Json("Ok"));
                            });
    return;
  }
  request.reply(plugin_unavailable(request));
}

void fs_plugin(PluginEnv& env, PluginRequest& request) {
  if (request.cmd != "write_text_file") return request.reply(plugin_unavailable(request));
  auto path = shell::arg_text(request.args, "path");
  if (!path) return request.reply(std::move(path).take_error());
  auto contents = shell::arg_text(request.args, "contents");
  if (!contents) return request.reply(std::move(contents).take_error());
  // Only a path the save dialog returned in this run may be written; both sides are normalised, so
  // "dir/../out.txt" matches a saved "out.txt".
  if (!env.saved_paths.contains(*path))
    return request.reply(fail("writing " + *path +
                              " refused: files can only be written to a path chosen in the save "
                              "dialog"));
  // The write and its reply happen on the blocking pool; path and contents are copied into the
  // task because the request is gone by the time it runs.
  blocking_pool().submit([reply = request.reply, path = *path, contents = *contents] {
    auto written = data::write_file_atomic(path, contents);
    reply(written ? Result<Json>(Json(nullptr))
                  : Result<Json>(fail("writing " + path + " failed: " + written.error())));
  });
}

}  // namespace zv::platform
