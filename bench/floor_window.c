/* The floor for the desktop benchmarks: the least a GTK 3 + WebKitGTK 4.1 program does to show a
 * page and answer it.
 *
 * Usage: floor_window [--automation] [--shell] [--serve DIR] URL
 *
 * - Prints "page-title <title>" on standard error whenever the page's title changes, like the
 *   program's IPC trace does.
 * - --shell: the page may post {id, ...} to the script message handler "zv"; the answer comes at
 *   once, as window.__ZV_SHELL__.resolve(id, true, null) evaluated in the page (the shape of the
 *   program's replies, without any command behind it). __ZV_SHELL__ is injected at document
 *   start. Without it the page sees no shell at all.
 * - --serve DIR serves the files of DIR as app://localhost/..., so a built front end loads from
 *   the same kind of URL as in the program (no compression, no security policy).
 * - --automation lets WebDriver (WebKitWebDriver) drive the window, as the program's automation
 *   mode does; the session drives this one view.
 * - --memory-poll SECONDS: how often the web process measures its own memory (the engine's
 *   default is 30 s), to run the page under the same engine settings as the program's. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static WebKitWebView* the_view;
static const char* served_dir;

static void on_title(WebKitWebView* view, GParamSpec* spec, gpointer data) {
  (void)spec;
  (void)data;
  fprintf(stderr, "[ipc] page-title main %s\n", webkit_web_view_get_title(view));
  fflush(stderr);
}

static void on_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                       gpointer data) {
  (void)manager;
  (void)data;
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  JSCValue* id = jsc_value_object_get_property(message, "id");
  char script[160];
  snprintf(script, sizeof script, "window.__ZV_SHELL__.resolve(%.0f, true, null);",
           jsc_value_to_double(id));
  g_object_unref(id);
  webkit_web_view_evaluate_javascript(the_view, script, -1, NULL, NULL, NULL, NULL, NULL);
}

static void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!path || !*path || strcmp(path, "/") == 0) path = "/index.html";
  char* file = g_build_filename(served_dir, path, NULL);
  gchar* contents = NULL;
  gsize length = 0;
  GError* error = NULL;
  if (strstr(path, "..") || !g_file_get_contents(file, &contents, &length, &error)) {
    if (!error) error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_free(file);
    return;
  }
  char* type = g_content_type_guess(file, (const guchar*)contents, length, NULL);
  char* mime = g_content_type_get_mime_type(type);
  if (g_str_has_suffix(path, ".js")) {
    g_free(mime);
    mime = g_strdup("text/javascript");
  } else if (g_str_has_suffix(path, ".css")) {
    g_free(mime);
    mime = g_strdup("text/css");
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(contents, (gssize)length, g_free);
  webkit_uri_scheme_request_finish(request, stream, (gint64)length, mime);
  g_object_unref(stream);
  g_free(mime);
  g_free(type);
  g_free(file);
}

static WebKitWebView* on_create_web_view(WebKitAutomationSession* session, gpointer data) {
  (void)session;
  (void)data;
  return the_view;
}

static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                  gpointer data) {
  (void)context;
  (void)data;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Zelmorvin Desktop");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), NULL);
}

int main(int argc, char** argv) {
  gboolean automation = FALSE;
  gboolean shell = FALSE;
  double memory_poll = 0;
  const char* url = "about:blank";
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--automation") == 0)
      automation = TRUE;
    else if (strcmp(argv[i], "--shell") == 0)
      shell = TRUE;
    else if (strcmp(argv[i], "--serve") == 0 && i + 1 < argc)
      served_dir = argv[++i];
    else if (strcmp(argv[i], "--memory-poll") == 0 && i + 1 < argc)
      memory_poll = g_ascii_strtod(argv[++i], NULL);
    else
      url = argv[i];
  }
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  if (memory_poll > 0) {
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_poll_interval(settings, memory_poll);
    context = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings, NULL));
    webkit_memory_pressure_settings_free(settings);
  }
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), NULL);
  }
  if (served_dir) {
    webkit_web_context_register_uri_scheme(context, "app", on_app_request, NULL, NULL);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (shell) {
    WebKitUserScript* init =
        webkit_user_script_new("window.__ZV_SHELL__ = { version: \"floor\", platform: \"linux\" };",
                               WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
    webkit_user_content_manager_add_script(content, init);
    webkit_user_script_unref(init);
    g_signal_connect(content, "script-message-received::zv", G_CALLBACK(on_message), NULL);
    webkit_user_content_manager_register_script_message_handler(content, "zv");
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 760);
  the_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content,
                                          "web-context", context, "is-controlled-by-automation",
                                          automation, NULL));
  g_object_unref(content);
  if (automation)
    webkit_settings_set_enable_write_console_messages_to_stdout(
        webkit_web_view_get_settings(the_view), TRUE);
  g_signal_connect(the_view, "notify::title", G_CALLBACK(on_title), NULL);
  g_signal_connect(the_view, "close", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(the_view));
  webkit_web_view_load_uri(the_view, url);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
