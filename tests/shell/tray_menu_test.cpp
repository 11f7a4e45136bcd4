/*
 * Tests the tray commands and callbacks against a fake desktop host that logs each window, tooltip
 * and notification call as a string. Commands go through the dispatcher with a Context whose event
 * sink is the fixture's recording sink. Backend-status reports set a tooltip and notify only on an
 * exact "dead". The pet-window and drag commands pass the host's failures back as errors. Menu
 * items and icon activation drive the main window and emit "open_status", and "open_web" runs an
 * opener script named by an environment variable. Tests with a null host check which commands
 * still succeed without a desktop.
 */
#include "shell/tray_menu.hpp"

#include <gtest/gtest.h>

#include "shell/dispatcher.hpp"
#include "support/fake_desktop_host.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"
#include "support/wait_until.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

class TrayMenuTest : public test::TempEnvTest {
 protected:
  // Builds a fresh Context for each dispatch, with events going to the shared sink_ and "main" as
  // the calling window, and waits for the result. `host` may be null to run as if there were no
  // desktop.
  Result<Json> call(const std::string& name, Json payload, DesktopHost* host) {
    Context context;
    context.events = test::borrowed(&sink_);
    context.host = host;
    context.window_label = "main";
    return dispatch_and_wait(name, Payload{std::move(payload), false}, context);
  }

  // Returns the event names in emission order. It fails the test if any event carried a payload
  // other than an empty object, so callers compare only names.
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const auto& [name, payload] : sink_.events) {
      EXPECT_EQ(payload, Json::object()) << name;
      names.push_back(name);
    }
    return names;
  }

  // Persists across calls within one test, so table-driven tests clear it between cases.
  test::RecordingSink sink_;
};

TEST_F(TrayMenuTest, BackendStatusSetsTooltipAndNotifiesOnlyWhenDead) {
  // Only the exact lowercase "dead" gives the stopped tooltip and a notification. "Dead", empty
  // and unknown statuses fall back to the plain title tooltip.
  const std::pair<const char*, const char*> cases[] = {
      {"alive", "Zelmorvin - Running"},
      {"degraded", "Zelmorvin - Backend Unresponsive"},
      {"dead", "Zelmorvin - Backend Stopped"},
      {"Dead", "Zelmorvin"},
      {"", "Zelmorvin"},
      {"suspect", "Zelmorvin"},
  };
  for (auto [status, tooltip] : cases) {
    SCOPED_TRACE(status);
    // A fresh host per case, so calls() holds only that case's calls.
    test::FakeDesktopHost host;
    auto answer = call("set_tray_backend_status", {{"status", status}}, &host);
    ASSERT_TRUE(answer) << answer.error();
    // A successful command answers JSON null.
    EXPECT_EQ(*answer, nullptr);
    Calls expected{std::string("tooltip ") + tooltip};
    if (std::string_view(status) == "dead")
      expected.push_back("notify Zelmorvin: Backend service has stopped");
    EXPECT_EQ(host.calls(), expected);
  }
}

// The tooltip is still set without a tray, and repeated dead reports are not deduplicated: each
// one notifies again.
TEST_F(TrayMenuTest, EveryDeadReportNotifiesEvenWithoutTray) {
  test::FakeDesktopHost host;
  host.has_tray = false;
  ASSERT_TRUE(call("set_tray_backend_status", {{"status", "dead"}}, &host));
  ASSERT_TRUE(call("set_tray_backend_status", {{"status", "dead"}}, &host));
  EXPECT_EQ(host.calls(), (Calls{"tooltip Zelmorvin - Backend Stopped",
                                 "notify Zelmorvin: Backend service has stopped",
                                 "tooltip Zelmorvin - Backend Stopped",
                                 "notify Zelmorvin: Backend service has stopped"}));
}

// With a null host, the status and pet-window commands succeed as no-ops, but dragging has no
// window and fails with a message.
TEST_F(TrayMenuTest, WindowCommandsWithoutDesktop) {
  auto status = call("set_tray_backend_status", {{"status", "dead"}}, nullptr);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, nullptr);
  auto pet = call("toggle_pet_window", {{"show", true}}, nullptr);
  ASSERT_TRUE(pet) << pet.error();
  EXPECT_EQ(*pet, nullptr);
  auto drag = call("start_dragging", Json::object(), nullptr);
  ASSERT_FALSE(drag);
  EXPECT_EQ(drag.error(), "no window to drag: not running in a desktop window");
  // A non-boolean "show" is rejected even when there is no desktop to act on.
  auto bad = call("toggle_pet_window", {{"show", "yes"}}, nullptr);
  EXPECT_FALSE(bad);
}

TEST_F(TrayMenuTest, PetWindowAndDragging) {
  // The default host has a main window but no "pet_window", so toggling succeeds without any host
  // call.
  test::FakeDesktopHost without_pet;
  EXPECT_EQ(*call("toggle_pet_window", {{"show", true}}, &without_pet), nullptr);
  EXPECT_TRUE(without_pet.calls().empty());

  // The host is built with the labels of the windows it has.
  test::FakeDesktopHost host({"main", "pet_window"});
  EXPECT_EQ(*call("toggle_pet_window", {{"show", true}}, &host), nullptr);
  EXPECT_EQ(*call("toggle_pet_window", {{"show", false}}, &host), nullptr);
  // The framework's failure is the command's error.
  host.visibility_result = fail("the window could not be shown");
  auto failed = call("toggle_pet_window", {{"show", true}}, &host);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the window could not be shown");
  // Dragging targets the caller's window label from the Context ("main"), not the pet window.
  EXPECT_EQ(*call("start_dragging", Json::object(), &host), nullptr);
  host.drag_result = fail("the window is not shown");
  auto refused = call("start_dragging", Json::object(), &host);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the window is not shown");
  // Failed calls are still recorded: the third set_visible and the second start_dragging appear
  // even though the host refused them.
  EXPECT_EQ(host.calls(),
            (Calls{"set_visible pet_window", "set_hidden pet_window", "set_visible pet_window",
                   "start_dragging main", "start_dragging main"}));
}

// "open_status" both shows the main window and emits an event, "show" and "hide" only act on the
// window, and an unknown item does nothing.
TEST_F(TrayMenuTest, MenuItems) {
  struct Case {
    const char* item;
    Calls calls;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"open_status", {"show_and_focus main"}, {"open_status"}},
      {"show", {"show_and_focus main"}, {}},
      {"hide", {"hide main"}, {}},
      {"no_such_item", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    test::FakeDesktopHost host;
    sink_.events.clear();
    on_tray_menu_item(c.item, host, sink_);
    EXPECT_EQ(host.calls(), c.calls);
    EXPECT_EQ(event_names(), c.events);
  }

  // Without a main window the window step is skipped and the page is still told.
  test::FakeDesktopHost windowless(std::set<std::string>{});
  sink_.events.clear();
  on_tray_menu_item("open_status", windowless, sink_);
  EXPECT_TRUE(windowless.calls().empty());
  EXPECT_EQ(event_names(), std::vector<std::string>{"open_status"});
}

// A click on the icon itself restores a minimised main window, unlike the menu items.
TEST_F(TrayMenuTest, IconActivationShowsUnminimisesAndFocuses) {
  // The icon records "show main", where the menu's open_status records "show_and_focus main".
  test::FakeDesktopHost host;
  on_tray_icon_activated(host, sink_);
  EXPECT_EQ(host.calls(), Calls{"show main"});
  EXPECT_EQ(event_names(), std::vector<std::string>{"open_status"});

  test::FakeDesktopHost windowless(std::set<std::string>{});
  sink_.events.clear();
  on_tray_icon_activated(windowless, sink_);
  EXPECT_TRUE(windowless.calls().empty());
  EXPECT_EQ(event_names(), std::vector<std::string>{"open_status"});
}

// The opener script appends each argument it gets as one line of `opened`, so the test sees every
// URL that was asked for.
TEST_F(TrayMenuTest, OpenWebUsesTheCurrentWorkspacePort) {
  fs::path opened = base_ / "opened";
  fs::path opener = base_ / "opener.sh";
  write_file(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + opened.string() + "\"\n");
  fs::permissions(opener, fs::perms::owner_all);
  test::EnvVar opener_var("ZELMORVIN_OPENER", opener.string());
  // The opener runs outside the call, so this polls the file until it holds at least `count`
  // lines.
  auto opened_lines = [&](size_t count) {
    std::string text;
    test::wait_until([&] {
      text = read_file(opened);
      return std::count(text.begin(), text.end(), '\n') >= static_cast<long>(count);
    });
    return text;
  };
  test::FakeDesktopHost host;

  // No current workspace: the default workspace, whose .env sets no port.
  on_tray_menu_item("open_web", host, sink_);
  // With no state.json, the URL carries the port used when the workspace .env sets none.
  EXPECT_EQ(opened_lines(1), "http://127.0.0.1:18900/web\n");

  // Selecting ws1, whose .env sets API_PORT=19000, changes the next URL, so the port is looked up
  // at each click.
  write_file(root_ / "state.json", R"({"currentWorkspaceId": "ws1"})");
  write_file(root_ / "workspaces" / "ws1" / ".env", "API_PORT=19000\n");
  on_tray_menu_item("open_web", host, sink_);
  EXPECT_EQ(opened_lines(2), "http://127.0.0.1:18900/web\nhttp://127.0.0.1:19000/web\n");
  // open_web touches no window and emits no event.
  EXPECT_TRUE(host.calls().empty());
  EXPECT_TRUE(sink_.events.empty());
}

}  // namespace
}  // namespace zv::shell
