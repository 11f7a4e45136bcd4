#!/usr/bin/python3
"""Journey 2, service supervision: the program starts the backend (the fixture, installed in the
data root's venv) at launch and the status view shows it running with its PID; the view's Stop,
Start and Restart drive it; a backend that dies is reported stopped within the heartbeat's count
of failed probes.

Usage: journey_supervision.py PROGRAM
"""
import os
import re
import signal
import sys

import harness

# After 5 failed probes in a row (the shell then confirms the process is gone) the page counts the
# service as not running; one more may have been on its way when the backend died. Counted, not
# timed: a busy machine draws the probes out, never their number.
FAILED_PROBES_TO_STOPPED = 6
# Installed in the page: counts the asks of /api/health that get no answer, and keeps the count
# the moment the service row first shows Stopped (the test reads it later, when more may have failed).
COUNT_FAILED_PROBES = r"""
if (!window.__zvFailedProbes) {
  window.__zvFailedProbes = {count: 0, atStopped: null};
  const fetchBefore = window.fetch;
  window.fetch = function (...args) {
    const url = args[0] instanceof Request ? args[0].url : String(args[0]);
    const asked = fetchBefore.apply(this, args);
    if (/\/api\/health([?#]|$)/.test(url)) asked.catch(() => { window.__zvFailedProbes.count++; });
    return asked;
  };
  new MutationObserver(() => {
    const probes = window.__zvFailedProbes;
    if (probes.atStopped === null && /Backend service\s*Stopped/.test(document.body.innerText))
      probes.atStopped = probes.count;
  }).observe(document.body, {childList: true, subtree: true, characterData: true});
}
window.__zvFailedProbes.count = 0;
window.__zvFailedProbes.atStopped = null;
"""


# Once the language menu shows `arguments[0]`: items of the top bar outside the main panel (cut
# off), and whether the content column outgrew the panel.
FIT_SCRIPT = """
const select = document.querySelector('.topbar select[aria-label="Language"], .topbar select[aria-label="语言"]');
if (!select || select.value !== arguments[0]) return null;
const panel = document.querySelector('.main-column').getBoundingClientRect();
const content = document.querySelector('[data-testid=content]').getBoundingClientRect();
const offPanel = [...document.querySelectorAll('.topbar button, .topbar label, .topbar .topbar-status')]
  .filter((item) => item.getClientRects().length > 0)
  .filter((item) => {
    const box = item.getBoundingClientRect();
    return box.left < panel.left - 0.5 || box.right > panel.right + 0.5;
  })
  .map((item) => (item.textContent || item.title || item.className).trim());
return { offPanel, contentWider: content.right > panel.right + 0.5 };
"""


class SupervisionJourney(harness.WindowTest):
    def prepare(self):
        self.backend = harness.Backend(self.window)
        self.backend.install()
        self.backend.create_workspace()

    def service_row(self, state):
        """Waits until the status view's service row shows `state` (and what follows)."""
        self.window.wait(lambda d: re.search(r"Backend service\s*" + state, self.window.page_text()),
                         f"the service row to show {state}")

    def wait_backend(self, alive):
        harness.wait_until(lambda: self.backend.alive() == alive,
                           "the backend to " + ("answer" if alive else "go away"))

    def test_start_stop_restart_and_a_dying_backend(self):
        w, backend = self.window, self.backend
        w.start()
        # The start-up starts the backend of the current workspace.
        self.wait_backend(True)
        first = backend.pid()
        self.wait_pid_shown(first)
        # The bar with the most items (service running: Web Access, Remote URL) fits.
        self.assert_top_bar_fits("running")

        w.click_text("Stop")
        backend.wait_request(lambda r: r["path"] == "/api/shutdown", "the shutdown request")
        self.wait_backend(False)
        self.service_row("Stopped")
        self.assert_top_bar_fits("stopped")

        w.click_text("Start")
        self.wait_backend(True)
        second = backend.pid()
        self.assertNotEqual(second, first)
        self.wait_pid_shown(second)

        w.click_text("Restart")
        third = harness.wait_until(lambda: backend.answering_pid() not in (None, second) and
                                   backend.answering_pid(),
                                   what="a new backend process after the restart")
        self.wait_pid_shown(third)

        # Killed behind the program's back: the heartbeat notices.
        w.driver.execute_script(COUNT_FAILED_PROBES)
        os.kill(third, signal.SIGKILL)
        self.wait_backend(False)
        self.service_row("Stopped")
        failed = w.wait(lambda d: d.execute_script(
            "const n = window.__zvFailedProbes.atStopped; return n === null ? null : [n]"),
            "the count of failed probes when the row showed Stopped")[0]
        print(f"supervision: {failed} failed probes before Stopped", file=sys.stderr)
        self.assertLessEqual(failed, FAILED_PROBES_TO_STOPPED)

    def choose_language(self, code):
        self.window.driver.execute_script(
            "const select = document.querySelector('.topbar select[aria-label=\"Language\"], "
            ".topbar select[aria-label=\"语言\"]');"
            "const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;"
            "set.call(select, arguments[0]);"
            "select.dispatchEvent(new Event('change', {bubbles: true}));", code)

    def assert_top_bar_fits(self, state):
        """At the default 1100x760 and at the narrowest window, in both languages, every item of the
        top bar lies inside the main panel and the content column is no wider than the panel."""
        driver = self.window.driver
        size = driver.get_window_size()
        try:
            for width in (size["width"], 800):
                driver.set_window_size(width, size["height"])
                for language in ("en", "zh", "en"):
                    self.choose_language(language)
                    cut = self.window.wait(lambda d: d.execute_script(FIT_SCRIPT, language),
                                          f"the top bar in {language}")
                    self.assertEqual(cut["offPanel"], [], f"{state}, {width} px, {language}")
                    self.assertFalse(cut["contentWider"], f"{state}, {width} px, {language}")
        finally:
            driver.set_window_size(size["width"], size["height"])

    def wait_pid_shown(self, pid):
        self.service_row(rf"Running\s*PID {pid}(?!\d)")
        return pid


if __name__ == "__main__":
    sys.exit(harness.main())
