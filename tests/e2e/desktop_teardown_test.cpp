// The real desktop torn down while a relay still streams a body into its page. Its page sinks stop
// before any part of it goes away: the relay is refused at once and hangs up, so nothing more is
// posted for the gone page, and work still running on the command thread as the desktop goes
// (which the teardown waits for) can count on the relay having ended.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>

#include "core/executor.hpp"
#include "core/http_client.hpp"
#include "platform/app_context.hpp"
#include "platform/desktop_app.hpp"
#include "support/http_test_server.hpp"
#include "support/temp_env.hpp"

namespace zv::platform {
const AssetTable& relay_page_assets();
}

namespace zv::test {
namespace {

// The title of the page the desktop shows; empty while there is none.
std::string page_title() {
  std::string title;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    GtkWidget* child = GTK_IS_BIN(w->data) ? gtk_bin_get_child(GTK_BIN(w->data)) : nullptr;
    if (child && WEBKIT_IS_WEB_VIEW(child)) {
      const char* text = webkit_web_view_get_title(WEBKIT_WEB_VIEW(child));
      title = text ? text : "";
    }
  }
  g_list_free(windows);
  return title;
}

class DesktopTeardownTest : public TempEnvTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
};

TEST_F(DesktopTeardownTest, ARelayMidBodyIsRefusedBeforeTheCommandThreadIsJoined) {
  HttpTestServer server;
  const platform::AppContext context = platform::build_app_context(platform::relay_page_assets());
  auto desktop = std::make_unique<platform::DesktopApp>(context);
  desktop->create_window({.label = "main",
                          .url = "index.html#" + server.url("/stream?endless=1&delay_ms=1"),
                          .title = "relay",
                          .width = 400,
                          .height = 300});
  // The page counts the relay's pieces in its title: mid-body once there is one.
  while (!page_title().starts_with("pieces ")) g_main_context_iteration(nullptr, TRUE);

  // The main loop is left, as at the program's end: the page runs nothing more, and the relay
  // soon waits for it to catch up. A command still running then needs the relay to end.
  std::atomic<bool> relay_ended{false};
  desktop->post_command_job([&] {
    HttpRequest ended;
    ended.url = server.url("/stream-ended");
    ended.use_proxy = false;
    relay_ended = http_request(ended).ok();
  });
  // Were the sinks stopped only after the command thread, the relay would wait for the page
  // for good and this would never return.
  desktop.reset();
  EXPECT_TRUE(relay_ended);
  wait_for_detached();
}

}  // namespace
}  // namespace zv::test
