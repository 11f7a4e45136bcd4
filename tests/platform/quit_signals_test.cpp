#include "platform/quit_signals.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>

namespace zv::platform {
namespace {

// Whichever of the three arrives first asks once, from the main loop; after it every one of
// them has its default action again, so the next ends the program at once.
TEST(QuitSignalsTest, TheFirstSignalAsksToQuitAndTheNextEndsTheProgram) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    int asked = 0;
    watch_quit_signals([&] { ++asked; });
    ASSERT_EQ(::raise(sig), 0);
    // A bound, not a pause: the signal's source runs on the next pass of the loop.
    bool gave_up = false;
    guint bound = g_timeout_add_seconds(
        10,
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &gave_up);
    while (asked == 0 && !gave_up) g_main_context_iteration(nullptr, TRUE);
    if (!gave_up) g_source_remove(bound);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    ASSERT_EQ(asked, 1) << "the signal did not ask to quit";
    for (int other : {SIGTERM, SIGINT, SIGHUP}) {
      struct sigaction now {};
      ASSERT_EQ(::sigaction(other, nullptr, &now), 0);
      EXPECT_EQ(now.sa_handler, SIG_DFL) << strsignal(other);
    }
  }
}

}  // namespace
}  // namespace zv::platform
