#pragma once
// Automation mode, for the real-window tests only: WebDriver (WebKitWebDriver) may drive the
// program's own web views. It is on only when the program is started with `--automation` and
// ZELMORVIN_AUTOMATION=1 together, so an ordinary launch can never be taken over.

#include <functional>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace zv::platform {

// `args` as the process got them, program path first.
bool automation_requested(const std::vector<std::string>& args);

// Lets WebDriver sessions drive the default web context; call before any web view exists.
// A session gets the application's name and version, and drives the view `main_view` returns
// (it must have been constructed with "is-controlled-by-automation").
void allow_automation(const std::string& name, const std::string& version,
                      std::function<WebKitWebView*()> main_view);

}  // namespace zv::platform
