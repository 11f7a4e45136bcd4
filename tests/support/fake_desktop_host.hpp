/*
 * FakeDesktopHost answers each shell::DesktopHost call by appending one line, such as "show main",
 * to a mutex-guarded list that calls() copies out. Window calls act only on labels in the known
 * set, which defaults to just "main". Unknown labels return false and leave no record. Tests set
 * has_tray, drag_result and visibility_result beforehand to choose what later calls return.
 */
#pragma once
// A desktop stand-in for the shell's window and tray logic: records what was asked of it.

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "shell/desktop_host.hpp"

namespace zv::test {

class FakeDesktopHost : public shell::DesktopHost {
 public:
  explicit FakeDesktopHost(std::set<std::string> windows = {"main"})
      : windows_(std::move(windows)) {}

  bool show_window(const std::string& label) override { return window_call("show", label); }
  bool show_and_focus_window(const std::string& label) override {
    return window_call("show_and_focus", label);
  }
  bool hide_window(const std::string& label) override { return window_call("hide", label); }
  Result<bool> set_window_visible(const std::string& label, bool visible) override {
    // A known label is recorded before visibility_result is checked, so a failing call still shows
    // up in calls().
    if (!windows_.contains(label)) return false;
    record((visible ? "set_visible " : "set_hidden ") + label);
    if (!visibility_result) return std::move(visibility_result).take_error();
    return true;
  }
  Status start_dragging(const std::string& label) override {
    record("start_dragging " + label);
    return drag_result;
  }
  Status setup_tray() override {
    record("setup_tray");
    has_tray = true;
    return {};
  }
  bool set_tray_tooltip(const std::string& text) override {
    record("tooltip " + text);
    // The tooltip is recorded even without a tray; only the return value reflects has_tray.
    return has_tray;
  }
  void notify(const std::string& title, const std::string& body) override {
    record("notify " + title + ": " + body);
  }
  void exit_application() override { record("exit"); }

  // Returns a copy taken under the lock, so a test can read it while other threads keep recording.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  bool has_tray = true;
  Status drag_result;
  Status visibility_result;

 private:
  bool window_call(const std::string& what, const std::string& label) {
    if (!windows_.contains(label)) return false;
    record(what + " " + label);
    return true;
  }
  void record(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }

  std::set<std::string> windows_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace zv::test
