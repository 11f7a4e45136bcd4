#!/usr/bin/python3
"""Top bar at the window's smallest width, 800 px, with the sidebar expanded by hand and the
service running (the bar's longest state with the local backend): the bar wraps to a second row
(Refresh, theme, language), the content begins below it, nothing covers a control of the bar, and Refresh
there takes a user's click (the page reads the service's configuration again).

Then the bar holds a piece wider than the main column, as a bar that cannot wrap narrower would:
the column keeps the panel's width (its one column is minmax(0, 1fr); a plain 1fr column grows
to the piece's width, and the view beside it reaches past the panel, where the panel cuts it
off), so only the piece reaches past the bar.

Usage: journey_topbar.py PROGRAM
"""
import sys

from selenium.webdriver.common.by import By

import harness
import layout

WIDTH, HEIGHT = 800, 760

BOXES = """
const box = (selector) => {
  const r = document.querySelector(selector).getBoundingClientRect();
  return {left: r.left, right: r.right, top: r.top, bottom: r.bottom};
};
return {panel: box('.main-column'), bar: box('.main-column > .topbar'),
        content: box('[data-testid=content]'), workspace: box('.main-column > .topbar .ws-switcher'),
        right: box('.main-column > .topbar .topbar-right')};
"""

# A piece of the given width at the end of the top bar, which neither shrinks nor wraps.
WIDE_PIECE = """
const piece = document.createElement('span');
piece.style.cssText = `display: inline-block; flex: none; height: 8px; width: ${arguments[0]}px`;
document.querySelector('.main-column > .topbar').appendChild(piece);
"""


class TopBarJourney(harness.WindowTest):
    def prepare(self):
        self.backend = b = harness.Backend(self.window)
        b.install()
        b.create_workspace()

    def boxes(self):
        return self.window.driver.execute_script(BOXES)

    def config_reads(self):
        return sum(1 for r in self.backend.requests()
                   if r["method"] == "GET" and r["path"] == "/api/config/env")

    def test_second_row_is_free_and_the_column_keeps_the_panel_width(self):
        w, backend = self.window, self.backend
        w.start()
        harness.wait_until(backend.alive, what="the backend started by the program")
        w.displayed(By.XPATH, "//header//button[normalize-space(.)='Web Access']",
                    "the top bar's Web Access: the service runs")
        w.click_text("Chat")  # a view that reads the configuration only when asked to
        w.css("textarea.chat-textarea")
        layout.size_window(w, WIDTH, HEIGHT, collapsed=False)

        boxes = self.boxes()
        self.assertGreaterEqual(boxes["right"]["top"], boxes["workspace"]["bottom"],
                                f"the top bar did not wrap to a second row: {boxes}")
        self.assertGreaterEqual(boxes["content"]["top"], boxes["bar"]["bottom"] - 0.5,
                                f"the content begins inside the top bar: {boxes}")
        self.assertEqual(layout.problems(w), [])

        reads = self.config_reads()
        w.click(w.css("button.topbar-icon[title='Refresh']"))
        harness.wait_until(lambda: self.config_reads() > reads,
                           what="the refresh to read the configuration again")

        w.driver.execute_script(WIDE_PIECE, round(boxes["panel"]["right"] - boxes["panel"]["left"]) + 200)
        layout.settle(w, "the layout with the wide piece")
        boxes = self.boxes()
        panel = boxes["panel"]
        for part in ("bar", "content"):
            box = boxes[part]
            self.assertTrue(box["left"] >= panel["left"] - 0.5 and box["right"] <= panel["right"] + 0.5,
                            f"the {part} [{box['left']}, {box['right']}] leaves its panel "
                            f"[{panel['left']}, {panel['right']}]")


if __name__ == "__main__":
    sys.exit(harness.main())
