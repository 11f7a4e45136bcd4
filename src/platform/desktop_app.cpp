#include "platform/desktop_app.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <iostream>
#include <optional>

#include "core/executor.hpp"
#include "platform/asset_lookup.hpp"
#include "platform/automation.hpp"
#include "platform/desktop_plugins.hpp"
#include "platform/ipc_trace.hpp"
#include "platform/outside_frame.hpp"
#include "platform/page_protocol.hpp"
#include "platform/plugin_commands.hpp"
#include "platform/ui_thread.hpp"
#include "platform/user_languages.hpp"
#include "platform/web_context.hpp"
#include "shell/command_table.hpp"
#include "shell/dispatcher.hpp"
#include "shell/quit_protocol.hpp"

namespace zv::platform {

constexpr const char* kScheme = "app";

// One record per window, owned by windows_ under its label. Its address is the data of every
// signal handler connected for that window, so it must stay in place while those handlers can
// fire.
struct DesktopApp::Window {
  DesktopApp* app = nullptr;
  std::string label;
  std::string token;
  GtkWidget* gtk_window = nullptr;
  WebKitWebView* view = nullptr;
  uint64_t generation = 0;  // page currently shown
};

namespace {

bool is_app_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && g_str_has_prefix(uri, "app://");
}

// A linear search of the command table; a name that is not in it gives none.
std::optional<shell::CommandKind> command_kind(const std::string& name) {
  for (const auto& spec : shell::command_table())
    if (spec.name == name) return spec.kind;
  return std::nullopt;
}

void refuse_request(WebKitURISchemeRequest* request, const std::string& why) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s", why.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Serves the bytes without copying them again: the string moves to the heap, and GBytes deletes it
// when its last reference goes. The content type is set both on the response and as a header, and
// the policy is added only when the page has one.
void finish_request(WebKitURISchemeRequest* request, std::optional<ServedAsset> served) {
  if (!served) {
    refuse_request(request,
                   std::string("not found: ") + webkit_uri_scheme_request_get_path(request));
    return;
  }
  auto* held = new std::string(std::move(served->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      held->data(), held->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, held);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
  if (!served->csp.empty())
    soup_message_headers_append(headers, "Content-Security-Policy", served->csp.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

// GTK signal handlers, with access to the app's private members.
struct DesktopAppCallbacks {
  // The outside-frame path is answered at once on the GTK thread. Every other path goes to
  // serve_asset, and a miss is finished as a not-found error that names the path.
  static void on_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<DesktopApp*>(data);
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path == kOutsideFramePath) return serve_outside_frame(request);
    g_object_ref(request);
    // Decompression runs off the GTK thread; the request is finished back on it.
    blocking_pool().submit([app, request, path] {
      auto served = serve_asset(*app->context_.assets, path);
      post_to_ui([request, served = std::move(served)]() mutable {
        finish_request(request, std::move(served));
        g_object_unref(request);
      });
    });
  }

  // The query string, read from the raw URI after any fragment is cut off, describes the frame. A
  // refused description is traced, and the request ends with its error text.
  static void serve_outside_frame(WebKitURISchemeRequest* request) {
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    uri = uri.substr(0, uri.find('#'));
    auto query = uri.find('?');
    auto doc = outside_frame_document(query == uri.npos ? "" : uri.substr(query + 1));
    if (!doc) {
      trace("refused a frame: " + doc.error());
      return refuse_request(request, doc.error());
    }
    finish_request(request, ServedAsset{std::string(kOutsideFramePath), "text/html",
                                        std::move(doc->html), std::move(doc->csp)});
  }

  // A message that cannot be converted to JSON or parsed is traced and dropped, and no reply is
  // sent.
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer data) {
    auto* window = static_cast<DesktopApp::Window*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    char* text = jsc_value_to_json(value, 0);
    // The page's arguments are outside input like any other: bounded in size and nesting.
    auto posted = text ? parse_json(text) : Result<Json>(fail("the message is not JSON"));
    g_free(text);
    if (!posted) {
      trace("refused a page message: " + posted.error());
      return;
    }
    window->app->on_page_message(*window, *posted);
  }

  // on_delete always returns TRUE, so GTK does not destroy the window and its record stays valid.
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<DesktopApp::Window*>(data);
    window->app->on_close_request(*window);
    return TRUE;  // refused: the window is hidden, or stays until the quit ends the program
  }

  // Only the commit of a load counts: it gives the window a new generation, so scripts aimed at
  // the previous page are dropped.
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* window = static_cast<DesktopApp::Window*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) window->app->on_page_committed(*window);
  }

  static void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto* window = static_cast<DesktopApp::Window*>(data);
    const char* title = webkit_web_view_get_title(view);
    trace("page-title " + window->label + " " + (title ? title : ""));
  }

  static void on_map(GtkWidget*, gpointer data) {
    trace("window " + static_cast<DesktopApp::Window*>(data)->label + " shown");
  }

  static void on_unmap(GtkWidget*, gpointer data) {
    trace("window " + static_cast<DesktopApp::Window*>(data)->label + " hidden");
  }

  // A crashed web process leaves a blank window; the page starts again. The reason goes to
  // the log, where a user's report (or a failed test) shows why the page was lost.
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer data) {
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                          ? "exceeded its memory limit"
                          : "was ended by the program";
    std::cerr << "window: the web process of window "
              << static_cast<DesktopApp::Window*>(data)->label << " " << why << "; reloading\n";
    webkit_web_view_reload(view);
  }

  // Only a WebDriver session closes a view: closing the main one ends the session and the
  // program; any other window hides, as a close request does.
  static void on_view_close(WebKitWebView*, gpointer data) {
    auto* window = static_cast<DesktopApp::Window*>(data);
    if (window->label == "main")
      window->app->quit();
    else
      gtk_widget_hide(window->gtk_window);
  }

  // Pages open no windows of their own; links go out through the commands that open URLs.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }
};

DesktopApp::DesktopApp(const AppContext& context, bool automation)
    : context_(context), automation_(automation) {
  WebKitWebContext* web_context = app_web_context();
  apply_user_languages(web_context);
  if (automation_)
    allow_automation(context_.product_name, context_.version, [this]() -> WebKitWebView* {
      auto it = windows_.find("main");
      return it == windows_.end() ? nullptr : it->second->view;
    });
  webkit_web_context_register_uri_scheme(web_context, kScheme, DesktopAppCallbacks::on_app_scheme,
                                         this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  plugins_ = std::make_unique<DesktopPlugins>(*this, context_);
  set_page_script_evaluator([this](const PageScript& page) {
    if (!page.label.empty()) return evaluate_in_page(page.label, page);
    for (const auto& [label, window] : windows_) evaluate_in_page(label, page);
  });
}

DesktopApp::~DesktopApp() {
  // Tasks that outlive the main loop (a relay still reading its body) may still send; from now
  // on that is dropped rather than posted to a desktop that is going away.
  pages_.stop();
  // Clears the evaluator, whose lambda captures this.
  set_page_script_evaluator(nullptr);
}

void DesktopApp::create_window(const WindowConfig& config) {
  auto window = std::make_unique<Window>();
  window->app = this;
  window->label = config.label;
  // A fresh token for each window: the init script hands it to the page, and on_page_message
  // passes it to parse_page_call with every message.
  window->token = new_page_token();

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  static const char* const kOwnPages[] = {"app://*/*", nullptr};
  WebKitUserScript* init = webkit_user_script_new(
      shell_init_script(context_.version, window->token, window->label).c_str(),
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kOwnPages,
      nullptr);
  webkit_user_content_manager_add_script(content, init);
  webkit_user_script_unref(init);
  std::string signal = "script-message-received::" + std::string(kMessageHandlerName);
  g_signal_connect(content, signal.c_str(), G_CALLBACK(DesktopAppCallbacks::on_script_message),
                   window.get());
  webkit_user_content_manager_register_script_message_handler(
      content, std::string(kMessageHandlerName).c_str());

  window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content,
                                              "web-context", app_web_context(),
                                              "is-controlled-by-automation", automation_, nullptr));
  g_object_unref(content);
  g_signal_connect(window->view, "load-changed", G_CALLBACK(DesktopAppCallbacks::on_load_changed),
                   window.get());
  g_signal_connect(window->view, "notify::title", G_CALLBACK(DesktopAppCallbacks::on_title_changed),
                   window.get());
  // Connected with no data: on_create refuses every new window.
  g_signal_connect(window->view, "create", G_CALLBACK(DesktopAppCallbacks::on_create), nullptr);
  if (automation_) {
    g_signal_connect(window->view, "close", G_CALLBACK(DesktopAppCallbacks::on_view_close),
                     window.get());
    // The page's console goes to standard output, where a failing test shows it.
    webkit_settings_set_enable_write_console_messages_to_stdout(
        webkit_web_view_get_settings(window->view), TRUE);
  }
  g_signal_connect(window->view, "web-process-terminated",
                   G_CALLBACK(DesktopAppCallbacks::on_web_process_terminated), window.get());

  GtkWidget* gtk_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window->gtk_window = gtk_window;
  gtk_window_set_title(GTK_WINDOW(gtk_window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(gtk_window), config.width, config.height);
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(gtk_window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(gtk_window), config.resizable);
  gtk_window_set_decorated(GTK_WINDOW(gtk_window), config.decorations);
  gtk_window_set_role(GTK_WINDOW(gtk_window), config.label.c_str());
  if (config.center) gtk_window_set_position(GTK_WINDOW(gtk_window), GTK_WIN_POS_CENTER);
  // If the icon fails to decode, the window has no icon; the loader is released either way.
  if (GdkPixbufLoader* loader = gdk_pixbuf_loader_new()) {
    const auto& png = context_.window_icon_png;
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                                nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      gtk_window_set_icon(GTK_WINDOW(gtk_window), gdk_pixbuf_loader_get_pixbuf(loader));
    }
    g_object_unref(loader);
  }
  g_signal_connect(gtk_window, "delete-event", G_CALLBACK(DesktopAppCallbacks::on_delete),
                   window.get());
  g_signal_connect(gtk_window, "map", G_CALLBACK(DesktopAppCallbacks::on_map), window.get());
  g_signal_connect(gtk_window, "unmap", G_CALLBACK(DesktopAppCallbacks::on_unmap), window.get());
  gtk_container_add(GTK_CONTAINER(gtk_window), GTK_WIDGET(window->view));

  // The window is registered with pages_ before the load starts, so its first commit already finds
  // it.
  pages_.add_window(config.label);
  std::string url = std::string(kScheme) + "://localhost/" + config.url;
  webkit_web_view_load_uri(window->view, url.c_str());
  // Only the view is shown here; the top-level window appears only when the config asks for it, or
  // later through show_window.
  gtk_widget_show_all(GTK_WIDGET(window->view));
  if (config.visible) gtk_widget_show(gtk_window);
  plugins_->watch_drag_drop(config.label, window->view);
  // The record moves into the map last; its heap address, already given to the handlers, does not
  // change.
  windows_[config.label] = std::move(window);
}

// The check reads pages_ only; the showing itself is posted to the UI thread, which looks the
// window up again and does nothing if it is gone.
bool DesktopApp::show_window(const std::string& label) {
  if (!pages_.has_window(label)) return false;
  post_to_ui([this, label] {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    GtkWindow* w = GTK_WINDOW(it->second->gtk_window);
    gtk_widget_show(GTK_WIDGET(w));
    gtk_window_deiconify(w);
    gtk_window_present(w);
  });
  return true;
}

// Same pattern as show_window: the label is checked now, and the window is hidden later on the UI
// thread.
bool DesktopApp::hide_window(const std::string& label) {
  if (!pages_.has_window(label)) return false;
  post_to_ui([this, label] {
    auto it = windows_.find(label);
    if (it != windows_.end()) gtk_widget_hide(it->second->gtk_window);
  });
  return true;
}

GtkWidget* DesktopApp::gtk_window_of(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second->gtk_window;
}

void DesktopApp::emit(const std::string& event, const Json& payload) {
  pages_.emit(event, payload);
}

// Channels are not handled here, so every send reports failure.
bool DesktopApp::send_channel(uint32_t, const Json&) {
  return false;
}

void DesktopApp::run() {
  gtk_main();
}

// The loop is ended from a task posted to the UI thread, not from the caller's stack.
void DesktopApp::quit() {
  post_to_ui([] { gtk_main_quit(); });
}

// A close from the window manager goes through the same rules as the other ways out, with this
// window as the one to hide.
void DesktopApp::on_close_request(Window& window) {
  take_way_out(shell::WayOut::CloseWindow, &window);
}

// The decision belongs to shell::way_out_action, which is given whether a tray icon is shown,
// whether another window is visible and whether the program is already exiting. Quits run as
// command jobs and check exiting_ again there, so a second request that arrives before the first
// takes effect does nothing.
void DesktopApp::take_way_out(shell::WayOut way, Window* window) {
  // A desktop without a tray (no StatusNotifier watcher, no XEmbed tray) shows no icon.
  shell::DesktopState desktop{.tray_shown = tray_ && tray_->shown(),
                              .other_window_shown = window && other_window_shown(*window),
                              .exiting = exiting_};
  switch (shell::way_out_action(way, desktop)) {
    case shell::WayOutAction::HideWindow:
      if (window) gtk_widget_hide(window->gtk_window);
      return;
    case shell::WayOutAction::Quit:
      trace("close request without a tray: quitting");
      post_command_job([this] {
        if (!exiting_) shell::run_quit(*this, *this);
      });
      return;
    case shell::WayOutAction::QuitUnrefused:
      trace("quit requested by a signal");
      post_command_job([this] {
        if (!exiting_) shell::run_quit_unrefused(*this);
      });
      return;
    case shell::WayOutAction::Nothing:
      return;
  }
}

// This uses GTK's visible flag, so a minimized window still counts.
bool DesktopApp::other_window_shown(const Window& window) const {
  for (const auto& [label, other] : windows_)
    if (other.get() != &window && gtk_widget_get_visible(other->gtk_window)) return true;
  return false;
}

void DesktopApp::on_page_committed(Window& window) {
  window.generation = pages_.page_committed(window.label);
}

void DesktopApp::evaluate_in_page(const std::string& label, const PageScript& page) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  Window& window = *it->second;
  if ((page.generation != 0 && window.generation != page.generation) || !is_app_page(window.view))
    return;
  // The receipts ride along until the page has run the script (or the view went away).
  auto* receipts = new std::vector<std::shared_ptr<void>>(page.receipts);
  // Errors are read and discarded, and the result value is released unused.
  webkit_web_view_evaluate_javascript(
      window.view, page.script.c_str(), static_cast<gssize>(page.script.size()), nullptr, nullptr,
      nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        if (JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
          g_object_unref(value);
        g_clear_error(&error);
        delete static_cast<std::vector<std::shared_ptr<void>>*>(data);
      },
      receipts);
}

void DesktopApp::on_page_message(Window& window, const Json& posted) {
  // Only the top frame of our own app:// page knows the window's token.
  if (!is_app_page(window.view)) {
    trace("refused a message from a page outside the application");
    return;
  }
  // parse_page_call checks the message against this window's token; on failure the error is traced
  // and the page gets no reply.
  auto call = parse_page_call(posted, window.token);
  if (!call) {
    trace("refused: " + call.error());
    return;
  }
  const std::string label = window.label;
  const uint64_t id = call->id;
  trace("call " + label + " " + std::to_string(id) + " " + call->cmd);
  // The sink is tied to this label and to the generation shown now; every reply is traced and then
  // sent through it.
  std::shared_ptr<PageSink> sink = pages_.sink_for(label, window.generation);
  auto answer = [sink, id](Result<Json> r) {
    trace("reply " + sink->label() + " " + std::to_string(id) +
          (r ? " ok" : " error: " + r.error()));
    sink->reply(id, std::move(r));
  };

  // Commands that split_plugin_command recognizes go to the plugins and never reach the command
  // table.
  if (auto plugin = split_plugin_command(call->cmd)) {
    PluginCaller caller{label, is_app_page(window.view), sink};
    plugins_->route(caller, plugin->first, plugin->second, call->payload, answer);
    return;
  }

  shell::Context ctx;
  ctx.events = sink;
  ctx.host = this;
  ctx.window_label = label;
  auto kind = command_kind(call->cmd);
  // Commands named in the table but not Sync are dispatched here at once. Sync commands, and names
  // missing from the table, are posted to commands_ instead.
  if (kind && *kind != shell::CommandKind::Sync) {
    // Asynchronous commands start their task on the worker pool and return at once.
    shell::dispatch(call->cmd, {std::move(call->payload), false}, std::move(ctx), answer);
    return;
  }
  commands_.post([cmd = std::move(call->cmd), payload = std::move(call->payload),
                  ctx = std::move(ctx), answer]() mutable {
    shell::dispatch(cmd, {std::move(payload), false}, std::move(ctx), answer);
  });
}

}  // namespace zv::platform
