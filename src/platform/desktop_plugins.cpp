/*
 * Carries out the plug-in commands on the GTK thread: route hands each call to the PluginRouter,
 * which calls back into the window, dialog, theme, event and exit methods here, and these reach
 * the desktop's windows and page sinks through the app's private members. Sizes and positions are
 * reported in device pixels, the logical values times the scale factor. The dialogs return at once
 * and answer later through a heap-held callback that their response handler takes back and calls
 * once. For drag and drop, each watched view gets a DragState whose tracker turns the GTK drag
 * signals, handled by DragDropCallbacks, into events sent to that window's page alone.
 */
#include "platform/desktop_plugins.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "platform/asset_scheme.hpp"
#include "platform/desktop_app.hpp"
#include "platform/drag_drop_tracker.hpp"
#include "shell/process_exit.hpp"

namespace zv::platform {

// Name of the event that carries every enter, over, leave and drop to the page.
constexpr const char* kDragDropEvent = "zv://webview-drag-drop";

struct DesktopPlugins::DragState {
  explicit DragState(std::function<void(const Json&)> emit) : tracker(std::move(emit)) {}
  DragDropTracker tracker;
  // GLib source id of the pending leave timeout, 0 when none is pending; cancel_leave and the
  // destructor remove it.
  guint leave_timer = 0;  // a leave that a drop may still cancel
};

namespace {

GdkAtom uri_list_atom() {
  return gdk_atom_intern_static_string("text/uri-list");
}

// Files from outside the application; drags inside the page stay the web view's own.
bool is_file_drag(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context)) return false;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
  return false;
}

Json position_json(int x, int y) {
  return {{"x", x}, {"y", y}};
}

// URIs that are not local files make g_filename_from_uri fail and are skipped, so the list can be
// shorter than what was offered, or empty; a null URI list also gives an empty vector.
std::vector<std::string> paths_of(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uri && *uri; ++uri) {
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.push_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  return paths;
}

// A null monitor gives Json null. Otherwise the logical geometry is multiplied by the scale, e.g.
// a 1280x800 area at scale 2 is reported as 2560x1600.
Json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? Json(model) : Json(nullptr)},
          {"size", {{"width", area.width * scale}, {"height", area.height * scale}}},
          {"position", {{"x", area.x * scale}, {"y", area.y * scale}}},
          {"scaleFactor", scale}};
}

int coordinate(const Json& number) {
  // Clamping before the cast keeps huge values within int range, and the cast truncates toward
  // zero: 12.7 becomes 12, -3.5 becomes -3, and 1e9 becomes 100000.
  return static_cast<int>(std::clamp(number.get<double>(), -100000.0, 100000.0));
}

// {width, height} or {x, y} of a size or position argument, however the page nested it.
std::optional<std::pair<int, int>> pair_argument(const Json& payload, const char* a,
                                                 const char* b) {
  const Json* value = &payload;
  for (int depth = 0; depth < 4 && value->is_object(); ++depth) {
    if (value->contains(a) && value->contains(b) && (*value)[a].is_number() &&
        (*value)[b].is_number())
      return std::pair{coordinate((*value)[a]), coordinate((*value)[b])};
    const Json* next = nullptr;
    for (const char* key : {"value", "data", "Logical", "Physical"})
      if (value->contains(key) && (*value)[key].is_object()) next = &(*value)[key];
    if (!next) break;
    value = next;
  }
  return std::nullopt;
}

// Each extension becomes the pattern "*.ext" and a lone "*" stays "*", e.g. {"png", "jpg"} gives
// "*.png" and "*.jpg"; a filter with no extensions gets no pattern at all.
void add_dialog_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      std::string pattern = ext == "*" ? "*" : "*." + ext;
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// An existing directory becomes the start folder. Otherwise the path is split: the folder is used
// only when the path is absolute, and the name only for save dialogs. For example, saving to
// "/tmp/report.txt" opens in /tmp with report.txt filled in, while a relative "report.txt" sets
// only the name.
void apply_default_path(GtkFileChooser* chooser, const FileDialogOptions& options) {
  if (options.default_path.empty()) return;
  if (g_file_test(options.default_path.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, options.default_path.c_str());
    return;
  }
  gchar* dir = g_path_get_dirname(options.default_path.c_str());
  gchar* name = g_path_get_basename(options.default_path.c_str());
  if (g_path_is_absolute(options.default_path.c_str()))
    gtk_file_chooser_set_current_folder(chooser, dir);
  if (options.save) gtk_file_chooser_set_current_name(chooser, name);
  g_free(dir);
  g_free(name);
}

}  // namespace

// GTK signal handlers of the drag and drop of files.
struct DragDropCallbacks {
  // Removes the pending leave so it cannot fire later, then marks that none is pending.
  static void cancel_leave(DesktopPlugins::DragState* s) {
    if (s->leave_timer) g_source_remove(s->leave_timer);
    s->leave_timer = 0;
  }

  // Drags that are not file drags return FALSE and stay with the web view. A motion cancels any
  // pending leave, because the pointer is back over the view. The data is asked for only on the
  // first motion after Outside, and its arrival is what sends "enter". Returning TRUE with a copy
  // status accepts the drop at this position.
  static gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                            gpointer data) {
    auto* s = static_cast<DesktopPlugins::DragState*>(data);
    if (!is_file_drag(context)) return FALSE;
    cancel_leave(s);
    if (s->tracker.motion(x, y)) gtk_drag_get_data(widget, context, uri_list_atom(), time);
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
  }

  static void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
    auto* s = static_cast<DesktopPlugins::DragState*>(data);
    cancel_leave(s);
    // A drop arrives right after this leave, so the leave waits 100 ms; a motion or drop in that
    // time cancels it, and otherwise the tracker sends "leave" unless a drop is in progress.
    s->leave_timer = g_timeout_add(
        100,
        [](gpointer p) -> gboolean {
          auto* s = static_cast<DesktopPlugins::DragState*>(p);
          s->leave_timer = 0;
          s->tracker.leave_expired();
          return G_SOURCE_REMOVE;
        },
        s);
  }

  static gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                          gpointer data) {
    auto* s = static_cast<DesktopPlugins::DragState*>(data);
    if (!is_file_drag(context)) return FALSE;
    // The drop is marked before the data is asked for, so that on_data reads the arriving data as
    // the drop and not as an enter.
    cancel_leave(s);
    s->tracker.drop();
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
    return TRUE;
  }

  static void on_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                      GtkSelectionData* selection, guint, guint time, gpointer data) {
    auto* s = static_cast<DesktopPlugins::DragState*>(data);
    DragData outcome = s->tracker.data(paths_of(selection), x, y);
    // Ignored data goes on to the web view's own handlers. For our own drags the emission is
    // stopped so the page never sees the files twice, and only a drop finishes the drag: it
    // reports success and does not delete the source.
    if (outcome == DragData::Ignored) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    if (outcome == DragData::Dropped) gtk_drag_finish(context, TRUE, FALSE, time);
  }
};

// The router is given this object as its host; the asset scheme is registered once, here.
DesktopPlugins::DesktopPlugins(DesktopApp& app, const AppContext& context)
    : app_(app), router_(context, *this, updater_settings(context)) {
  register_asset_scheme(context.asset_scope);
}

DesktopPlugins::~DesktopPlugins() {
  // Each pending timer holds a raw pointer to its state, so it is removed before drags_ frees the
  // states; otherwise a timer could fire on a freed state.
  for (auto& [label, drag] : drags_)
    if (drag->leave_timer) g_source_remove(drag->leave_timer);
}

void DesktopPlugins::route(const PluginCaller& caller, const std::string& plugin,
                           const std::string& cmd, const Json& payload, PluginReply reply) {
  router_.route(caller, plugin, cmd, payload, std::move(reply));
}

// drags_ owns the state, and the four signal handlers get its raw pointer; the events go only to
// the page of this label.
void DesktopPlugins::watch_drag_drop(const std::string& label, WebKitWebView* view) {
  auto state = std::make_unique<DragState>(
      [this, label](const Json& payload) { emit_to(label, kDragDropEvent, payload); });
  GtkWidget* widget = GTK_WIDGET(view);
  g_signal_connect(widget, "drag-motion", G_CALLBACK(DragDropCallbacks::on_motion), state.get());
  g_signal_connect(widget, "drag-leave", G_CALLBACK(DragDropCallbacks::on_leave), state.get());
  g_signal_connect(widget, "drag-drop", G_CALLBACK(DragDropCallbacks::on_drop), state.get());
  g_signal_connect(widget, "drag-data-received", G_CALLBACK(DragDropCallbacks::on_data),
                   state.get());
  drags_[label] = std::move(state);
}

// std::map keeps the labels sorted, so they come back in that order and not in the order the
// windows were created.
std::vector<std::string> DesktopPlugins::window_labels() {
  std::vector<std::string> labels;
  for (const auto& [label, window] : app_.windows_) labels.push_back(label);
  return labels;
}

Status DesktopPlugins::create_window(const WindowConfig& config) {
  // The desktop's create_window reports nothing back, so this always answers success.
  app_.create_window(config);
  return {};
}

Status DesktopPlugins::focus_window(const std::string& label) {
  GtkWidget* window = app_.gtk_window_of(label);
  if (!window) return fail("window not found: " + label);
  gtk_widget_show(window);
  // Unlike the host's show_and_focus_window, this restores a minimised window before presenting
  // it.
  gtk_window_deiconify(GTK_WINDOW(window));
  gtk_window_present(GTK_WINDOW(window));
  return {};
}

// The label is only checked for existence, because the preference applies to every window. The
// system's preference is read on the first call only, before anything has been written, so a later
// call without a theme restores it: with a dark system, "light" and then no theme gives dark
// again. Any theme other than "dark" means light.
Status DesktopPlugins::set_window_theme(const std::string& label,
                                        std::optional<std::string> theme) {
  if (!app_.gtk_window_of(label)) return fail("window not found: " + label);
  // GTK 3 has one dark-theme preference for the whole application.
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return fail("the desktop's settings are not available");
  gboolean dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  if (!system_prefers_dark_) system_prefers_dark_ = dark;
  gboolean wanted = theme ? *theme == "dark" : *system_prefers_dark_;
  g_object_set(settings, "gtk-application-prefer-dark-theme", wanted, nullptr);
  return {};
}

Result<Json> DesktopPlugins::window_query(const std::string& label, const std::string& query) {
  GtkWidget* widget = app_.gtk_window_of(label);
  if (!widget) return fail("window not found: " + label);
  GtkWindow* window = GTK_WINDOW(widget);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  // The state flags are read once, before the query is dispatched; a window that is not realised
  // has state 0, so all its flag queries answer false.
  GdkWindowState state = gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState(0);
  GdkDisplay* display = gtk_widget_get_display(widget);
  int scale = gtk_widget_get_scale_factor(widget);
  if (query == "scale_factor") return Json(scale);
  if (query == "inner_position" || query == "outer_position") {
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    // Inner and outer position answer the same, and so do inner and outer size, both in logical
    // values times the scale, e.g. 800x600 at scale 2 gives 1600x1200.
    return position_json(x * scale, y * scale);
  }
  if (query == "inner_size" || query == "outer_size") {
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    return Json{{"width", width * scale}, {"height", height * scale}};
  }
  if (query == "is_fullscreen") return Json(bool(state & GDK_WINDOW_STATE_FULLSCREEN));
  if (query == "is_minimized") return Json(bool(state & GDK_WINDOW_STATE_ICONIFIED));
  if (query == "is_maximized") return Json(bool(state & GDK_WINDOW_STATE_MAXIMIZED));
  if (query == "is_focused") return Json(bool(gtk_window_is_active(window)));
  if (query == "is_decorated") return Json(bool(gtk_window_get_decorated(window)));
  if (query == "is_resizable") return Json(bool(gtk_window_get_resizable(window)));
  // These three are always answered true, whatever the window is.
  if (query == "is_maximizable" || query == "is_minimizable" || query == "is_closable")
    return Json(true);
  if (query == "is_visible") return Json(bool(gtk_widget_get_visible(widget)));
  if (query == "is_enabled") return Json(bool(gtk_widget_get_sensitive(widget)));
  if (query == "is_always_on_top") return Json(bool(state & GDK_WINDOW_STATE_ABOVE));
  if (query == "title") {
    const char* title = gtk_window_get_title(window);
    return Json(title ? title : "");
  }
  if (query == "theme") {
    gboolean dark = FALSE;
    if (GtkSettings* settings = gtk_settings_get_default())
      g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    return Json(dark ? "dark" : "light");
  }
  // Without a realised GdkWindow there is no monitor to look up, so the answer is Json null.
  if (query == "current_monitor")
    return monitor_json(gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                   : nullptr);
  if (query == "primary_monitor") return monitor_json(gdk_display_get_primary_monitor(display));
  if (query == "available_monitors") {
    Json monitors = Json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return monitors;
  }
  if (query == "monitor_from_point") {
    return fail("plugin:window|monitor_from_point is not available in this desktop shell");
  }
  if (query == "cursor_position") {
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail("no pointer device");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // The pointer's screen position is scaled by the window's scale factor, like the window's own
    // position.
    return position_json(x * scale, y * scale);
  }
  return fail("unknown window query " + query);
}

Status DesktopPlugins::window_change(const std::string& label, const std::string& change,
                                     const Json& payload) {
  GtkWidget* widget = app_.gtk_window_of(label);
  if (!widget) return fail("window not found: " + label);
  GtkWindow* window = GTK_WINDOW(widget);
  if (change == "close") {
    gtk_widget_hide(widget);  // closing hides, as a close request does
    return {};
  }
  if (change == "internal_toggle_maximize") {
    if (gtk_window_is_maximized(window))
      gtk_window_unmaximize(window);
    else
      gtk_window_maximize(window);
    return {};
  }
  if (change == "set_size") {
    auto size = pair_argument(payload, "width", "height");
    if (!size) return fail("invalid args `value` for command `set_size`: expected a size");
    // Each side is at least 1, so a width of 0 or -5 becomes 1; the values arrive already clamped
    // by coordinate.
    gtk_window_resize(window, std::max(1, size->first), std::max(1, size->second));
    return {};
  }
  if (change == "set_position") {
    auto position = pair_argument(payload, "x", "y");
    if (!position)
      return fail("invalid args `value` for command `set_position`: expected a position");
    gtk_window_move(window, position->first, position->second);
    return {};
  }
  return fail("unknown window change " + change);
}

void DesktopPlugins::file_dialog(const std::string& parent_label, const FileDialogOptions& options,
                                 PathsCallback done) {
  // Save wins over directory when both are set.
  GtkFileChooserAction action = options.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* parent = app_.gtk_window_of(parent_label);
  // The dialog has a parent only when that window exists and is visible; otherwise it opens
  // unparented.
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      options.title.empty() ? nullptr : options.title.c_str(),
      parent && gtk_widget_get_visible(parent) ? GTK_WINDOW(parent) : nullptr, action, nullptr,
      nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, options.save);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_dialog_filters(chooser, options.filters);
  apply_default_path(chooser, options);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The callback moves to the heap for the signal's data pointer; the handler takes it back into a
  // unique_ptr, so it is freed after its one call.
  auto* callback = new PathsCallback(std::move(done));
  g_signal_connect(dialog, "response",
                   G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                     // Cancelling or closing gives an empty path list; the file names are copied
                     // out of the chooser before the dialog is released, and done runs last.
                     std::unique_ptr<PathsCallback> done(static_cast<PathsCallback*>(data));
                     std::vector<std::string> paths;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                       for (GSList* f = files; f; f = f->next) {
                         paths.emplace_back(static_cast<char*>(f->data));
                         g_free(f->data);
                       }
                       g_slist_free(files);
                     }
                     g_object_unref(d);
                     (*done)(std::move(paths));
                   }),
                   callback);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void DesktopPlugins::message_dialog(const std::string& parent_label,
                                    const MessageDialogOptions& options,
                                    std::function<void(bool)> done) {
  GtkMessageType type = options.kind == "warning" ? GTK_MESSAGE_WARNING
                        : options.kind == "error" ? GTK_MESSAGE_ERROR
                                                  : GTK_MESSAGE_INFO;
  // A dialog with two buttons and no kind becomes a question, e.g. kind "" with OkCancel; a given
  // kind such as "warning" keeps its icon.
  if (options.buttons != MessageButtons::Ok && options.kind.empty()) type = GTK_MESSAGE_QUESTION;
  GtkWidget* parent = app_.gtk_window_of(parent_label);
  GtkWidget* dialog = gtk_message_dialog_new(
      parent && gtk_widget_get_visible(parent) ? GTK_WINDOW(parent) : nullptr,
      GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type, GTK_BUTTONS_NONE,
      "%s", options.message.c_str());
  if (!options.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  bool yes_no = options.buttons == MessageButtons::YesNo;
  auto label = [](const std::string& given, const char* standard) {
    return given.empty() ? std::string(standard) : given;
  };
  // The reject button is added only when there is more than an Ok button, and the accept button is
  // always added and is the default.
  if (options.buttons != MessageButtons::Ok)
    gtk_dialog_add_button(GTK_DIALOG(dialog),
                          label(options.cancel_label, yes_no ? "_No" : "_Cancel").c_str(),
                          GTK_RESPONSE_REJECT);
  gtk_dialog_add_button(GTK_DIALOG(dialog),
                        label(options.ok_label, yes_no ? "_Yes" : "_OK").c_str(),
                        GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  auto* callback = new std::function<void(bool)>(std::move(done));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     std::unique_ptr<std::function<void(bool)>> done(
                         static_cast<std::function<void(bool)>*>(data));
                     gtk_widget_destroy(GTK_WIDGET(d));
                     (*done)(response == GTK_RESPONSE_ACCEPT);
                   }),
                   callback);
  gtk_widget_show(dialog);
}

void DesktopPlugins::emit_to(const std::string& label, const std::string& event,
                             const Json& payload) {
  // Goes only to the page of this one window, unlike the desktop's emit, which reaches every
  // window.
  app_.pages_.emit_to(label, event, payload);
}

void DesktopPlugins::request_exit(int code, bool relaunch) {
  // The exit code and relaunch wish are recorded before the exit begins, so the process end can
  // read them.
  shell::set_process_exit({code, relaunch});
  app_.exit_application();
}

}  // namespace zv::platform
