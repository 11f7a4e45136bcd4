"""Sizing the window and reading its layout, for the journeys that check how the window is laid
out at the sizes a user has."""
import os

import harness

with open(os.path.join(harness.HERE, "layout_problems.js"), encoding="utf-8") as f:
    # What is wrong with the window's layout now, as a list of texts.
    PROBLEMS = f.read()

# How the frame is laid out now: the animation frame (counted from the first call), the boxes of
# the sidebar, the top bar and the content (with what they hold) and whether the sidebar is
# collapsed.
FRAME = """
if (!window.__zvLayoutFrames) {
  window.__zvLayoutFrames = 1;
  const tick = () => { window.__zvLayoutFrames++; requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
}
const box = (selector) => {
  const e = document.querySelector(selector);
  if (!e) return '';
  const r = e.getBoundingClientRect();
  return [r.left, r.top, r.width, r.height, e.scrollWidth, e.scrollHeight].join(',');
};
const shell = document.querySelector('.app-shell');
return {frame: window.__zvLayoutFrames, width: innerWidth,
        boxes: ['.sidebar', '.main-column > .topbar', '[data-testid=content]'].map(box).join('|'),
        shell: !!shell, collapsed: !!shell && shell.classList.contains('sidebar-collapsed')};
"""


def frame(window):
    return window.driver.execute_script(FRAME)


def problems(window, shows=()):
    """What is wrong with the layout; `shows`: (selector, text) pairs, texts that must show whole
    in their place."""
    return window.driver.execute_script(PROBLEMS, [list(pair) for pair in shows])


def settle(window, what):
    """The frame's layout once it has stayed the same for a few animation frames (the sidebar's
    width is animated; a view may lay itself out again after a resize)."""
    last = {}

    def steady(driver):
        now = frame(window)
        if (now["width"], now["boxes"], now["collapsed"]) != \
                (last.get("width"), last.get("boxes"), last.get("collapsed")):
            last.clear()
            last.update(now)
            return False
        return now["frame"] - last["frame"] >= 5 and now

    return window.wait(steady, what)


def size_window(window, width, height, collapsed):
    """The window `width` px wide with the sidebar `collapsed` (when there is a sidebar), once
    its layout has settled. Between 769 and 980 px the sidebar collapses by itself; a click on
    the logo expands it, as a user does."""
    if window.driver.execute_script("return innerWidth") != width:
        window.driver.set_window_size(width, height)
        window.wait(lambda d: d.execute_script("return innerWidth") == width,
                    f"a {width} px wide window")
    layout = settle(window, f"the layout at {width} px to settle")
    if layout["shell"] and layout["collapsed"] != collapsed:
        window.click(window.css(".sidebar-logo"))
        window.wait(lambda d: frame(window)["collapsed"] == collapsed,
                    "the sidebar to collapse" if collapsed else "the sidebar to expand")
        layout = settle(window, f"the layout at {width} px to settle")
    return layout
