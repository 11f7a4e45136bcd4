// Test-only preload: the tray library's own requests for the session bus are answered only after
// the library has asked for the panel watcher's proxy. That is the order in which, on a loaded
// machine, the library loses the race between its two requests for the bus: it learns of the
// watcher before its connection has arrived, asks for the proxy without one, and never registers.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <gio/gio.h>
#include <stdlib.h>
#include <string.h>

typedef void (*BusGet)(GBusType, GCancellable*, GAsyncReadyCallback, gpointer);
typedef void (*ProxyNew)(GDBusConnection*, GDBusProxyFlags, GDBusInterfaceInfo*, const gchar*,
                         const gchar*, const gchar*, GCancellable*, GAsyncReadyCallback, gpointer);

typedef struct {
  GAsyncReadyCallback callback;
  gpointer data;
  GObject* source;
  GAsyncResult* result;
} Answer;

static GPtrArray* held;  // answers not yet handed over, main thread only
static gboolean released;

// The program alone: the processes it starts (the web engine's) do without.
__attribute__((constructor)) static void this_process_only(void) {
  unsetenv("LD_PRELOAD");
}

static gboolean from_tray_library(const void* caller) {
  Dl_info info;
  return dladdr(caller, &info) && info.dli_fname && strstr(info.dli_fname, "appindicator");
}

static void hand_over(Answer* answer) {
  answer->callback(answer->source, answer->result, answer->data);
  if (answer->source) g_object_unref(answer->source);
  g_object_unref(answer->result);
  g_free(answer);
}

static void hold(GObject* source, GAsyncResult* result, gpointer data) {
  Answer* answer = data;
  answer->source = source ? g_object_ref(source) : NULL;
  answer->result = g_object_ref(result);
  if (released) {
    hand_over(answer);
    return;
  }
  if (!held) held = g_ptr_array_new();
  g_ptr_array_add(held, answer);
}

void g_bus_get(GBusType type, GCancellable* cancellable, GAsyncReadyCallback callback,
               gpointer data) {
  BusGet real = (BusGet)dlsym(RTLD_NEXT, "g_bus_get");
  if (released || !from_tray_library(__builtin_return_address(0))) {
    real(type, cancellable, callback, data);
    return;
  }
  Answer* answer = g_new0(Answer, 1);
  answer->callback = callback;
  answer->data = data;
  real(type, cancellable, hold, answer);
}

void g_dbus_proxy_new(GDBusConnection* connection, GDBusProxyFlags flags, GDBusInterfaceInfo* info,
                      const gchar* name, const gchar* path, const gchar* interface,
                      GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
  ProxyNew real = (ProxyNew)dlsym(RTLD_NEXT, "g_dbus_proxy_new");
  const gboolean release = !released && from_tray_library(__builtin_return_address(0));
  real(connection, flags, info, name, path, interface, cancellable, callback, data);
  if (!release) return;
  released = TRUE;
  for (guint i = 0; held && i < held->len; i++) hand_over(g_ptr_array_index(held, i));
  if (held) g_ptr_array_free(held, TRUE);
  held = NULL;
}
