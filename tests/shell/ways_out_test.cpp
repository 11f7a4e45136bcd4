/*
 * Checks way_out_action, a pure decision that maps a way out (closing the window or a quit signal)
 * and a DesktopState to an action. A close hides the window while the tray or another window is
 * shown, quits otherwise, and does nothing once exit has begun with nothing else shown. A signal
 * always quits unrefused unless exit has begun. PrintTo lets gtest name the enum values in
 * failures.
 */
#include "shell/ways_out.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace zv::shell {

// A failed expectation names the action rather than showing its bytes.
void PrintTo(WayOutAction action, std::ostream* out) {
  // Named values return early; a value outside the enum falls through to its number.
  switch (action) {
    case WayOutAction::HideWindow:
      *out << "HideWindow";
      return;
    case WayOutAction::Quit:
      *out << "Quit";
      return;
    case WayOutAction::QuitUnrefused:
      *out << "QuitUnrefused";
      return;
    case WayOutAction::Nothing:
      *out << "Nothing";
      return;
  }
  *out << "WayOutAction(" << static_cast<int>(action) << ")";
}

namespace {

TEST(WaysOutTest, CloseHidesWhileSomethingRemainsAndASignalIsNeverRefused) {
  using enum WayOutAction;
  struct Case {
    const char* name;
    WayOut way;
    DesktopState desktop;
    WayOutAction action;
  };
  // The "tray shown, exit begun" close still hides, so exiting only matters for a close when
  // nothing else remains shown.
  const Case cases[] = {
      {"close, tray shown", WayOut::CloseWindow, {.tray_shown = true}, HideWindow},
      {"close, no tray, another window shown",
       WayOut::CloseWindow,
       {.other_window_shown = true},
       HideWindow},
      {"close, no tray, no other window", WayOut::CloseWindow, {}, Quit},
      {"close, no tray, no other window, exit begun",
       WayOut::CloseWindow,
       {.exiting = true},
       Nothing},
      {"close, tray shown, exit begun",
       WayOut::CloseWindow,
       {.tray_shown = true, .exiting = true},
       HideWindow},
      {"signal, tray shown", WayOut::QuitSignal, {.tray_shown = true}, QuitUnrefused},
      {"signal, another window shown",
       WayOut::QuitSignal,
       {.other_window_shown = true},
       QuitUnrefused},
      {"signal, nothing shown", WayOut::QuitSignal, {}, QuitUnrefused},
      {"signal, exit begun", WayOut::QuitSignal, {.tray_shown = true, .exiting = true}, Nothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(way_out_action(c.way, c.desktop), c.action);
  }
}

}  // namespace
}  // namespace zv::shell
