/*
 * Shows one notification through libnotify, initialising the library under the application's name
 * on first use. A function-local mutex serialises callers from any thread, so initialisation and
 * showing never overlap. A failed init or show is dropped without a report.
 */
#include "platform/desktop_notification.hpp"

#include <libnotify/notify.h>

#include <mutex>

namespace zv::platform {

void show_desktop_notification(const std::string& app_name, const std::string& title,
                               const std::string& body) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (!notify_is_initted() && !notify_init(app_name.c_str())) return;
  NotifyNotification* notification = notify_notification_new(title.c_str(), body.c_str(), nullptr);
  GError* error = nullptr;
  if (!notify_notification_show(notification, &error)) g_clear_error(&error);
  g_object_unref(notification);
}

}  // namespace zv::platform
