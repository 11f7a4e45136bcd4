/*
 * Turns on WebDriver automation for the shared web context when both the environment variable and
 * the argument ask for it. allow_automation stores the name, version and view getter in one static
 * record. Each session that starts is given that name and version, and its requests for a new view
 * are answered by the getter.
 */
#include "platform/automation.hpp"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/web_context.hpp"

namespace zv::platform {
namespace {

struct Automation {
  std::string name;
  std::string version;
  std::function<WebKitWebView*()> main_view;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Automation*>(data)->main_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* automation = static_cast<Automation*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, automation->name.c_str());
  // The version is told as numbers only; a missing part reads 0.
  unsigned parts[3] = {0, 0, 0};
  // With "2.1" only two fields match, so the version is told as 2.1.0; a version that is not
  // numeric leaves all three at 0.
  std::sscanf(automation->version.c_str(), "%u.%u.%u", &parts[0], &parts[1], &parts[2]);
  webkit_application_info_set_version(info, parts[0], parts[1], parts[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), automation);
}

}  // namespace

bool automation_requested(const std::vector<std::string>& args) {
  const char* env = std::getenv("ZELMORVIN_AUTOMATION");
  return env && std::strcmp(env, "1") == 0 &&
         std::find(args.begin() + (args.empty() ? 0 : 1), args.end(), "--automation") != args.end();
}

void allow_automation(const std::string& name, const std::string& version,
                      std::function<WebKitWebView*()> main_view) {
  // One per process, alive as long as the web context.
  static Automation automation;
  automation = {name, version, std::move(main_view)};
  WebKitWebContext* context = app_web_context();
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &automation);
}

}  // namespace zv::platform
