#!/usr/bin/python3
"""The shell around the views, in the real window: a backend whose health answer names a
version that is not text (an object, a number, a list, a flag) leaves the sidebar and the views
working, also after a reload; the documentation view's frame shows the page the backend serves
under /user-docs/; a page whose web process crashes starts again.

Usage: journey_shell.py PROGRAM
"""
import contextlib
import os
import signal
import sys

from selenium.webdriver.common.by import By

import harness
import proc_table

SIDEBAR = "aside[data-testid=sidebar]"
# Versions of the wrong type; the first is the one the backend answers from its start.
ODD_VERSIONS = [{"x": 1}, 27, ["1.27.5"], True]


class ShellJourney(harness.WindowTest):
    def prepare(self):
        self.backend = harness.Backend(self.window)
        self.backend.install()
        self.backend.create_workspace()

    def health_reads(self):
        return sum(1 for r in self.backend.requests() if r["path"] == "/api/health")

    def wait_running(self):
        self.window.wait(lambda d: d.find_element(By.CSS_SELECTOR, "[data-testid=service-chip]")
                         .text.strip() == "Running", "the top bar to show the service running")

    def assert_window_whole(self, when):
        """The sidebar and the content are shown, with no recovery card anywhere."""
        w = self.window
        w.css(SIDEBAR)
        w.css("[data-testid=content]")
        self.assertEqual(w.driver.find_elements(By.CSS_SELECTOR, ".recovery-screen, [role=alert] .recovery-face"), [],
                         when)
        self.assertNotIn("Something went wrong", w.page_text(), when)

    def open_view(self, view, landmark):
        w = self.window
        w.click(w.css(f"{SIDEBAR} button[data-view='{view}']"))
        w.css(landmark)

    def test_a_version_that_is_not_text_leaves_the_window_whole(self):
        w, backend = self.window, self.backend
        backend.answer("GET /api/health", {"version": ODD_VERSIONS[0]})
        w.start()
        self.wait_running()
        w.wait_text("Backend: -")
        self.assert_window_whole("at start")
        for version in ODD_VERSIONS[1:]:
            backend.call("POST", "/__fixture/answer", {"route": "GET /api/health",
                                                       "body": {"version": version}})
            # two heartbeat reads of the new answer
            seen = self.health_reads()
            harness.wait_until(lambda: self.health_reads() >= seen + 2,
                               what=f"the page to read the health answer with version {version!r}")
            self.open_view("chat", "textarea.chat-textarea")
            self.open_view("status", "[data-testid=status-view]")
            self.assert_window_whole(f"version {version!r}")
        w.driver.refresh()
        self.wait_running()
        w.css("[data-testid=status-view]")
        self.assert_window_whole("after a reload")

    def test_the_documentation_frame_shows_the_backends_pages(self):
        w = self.window
        w.start()
        self.wait_running()
        w.click(w.css(f"{SIDEBAR} footer button[title='Docs']"))
        frame = w.css("iframe.docs-frame")
        w.driver.switch_to.frame(frame)
        try:
            w.find_text("Zelmorvin user guide", tag="h1")
        finally:
            w.driver.switch_to.default_content()
        self.assertNotIn("frame-src", w.log_text())

    def program_and_children(self):
        """The program that works on this test's data root and all it started."""
        ours = proc_table.of_root(self.window.root)
        found = [p for p in ours if p.name == "zelmorvin-velsa"]
        for parent in found:  # grows as children are found
            found += [p for p in ours if p.parent == parent.pid]
        return found

    @harness.crashes_the_page
    def test_a_crashed_page_starts_again(self):
        w = self.window
        w.start()
        self.wait_running()
        starts = w.log_text().count("Application starting")
        for p in self.program_and_children():
            if p.name == "WebKitWebProces":
                os.kill(p.pid, signal.SIGKILL)
        # The engine ends the WebDriver session with the page; the log tells the rest.
        harness.wait_until(lambda: "the web process of window main crashed; reloading"
                           in w.log_text(), what="the program to notice the crash")
        harness.wait_until(lambda: w.log_text().count("Application starting") > starts,
                           what="the page to start again")
        # Without a session the program cannot be asked to quit: it and all it started end.
        for p in self.program_and_children():
            with contextlib.suppress(ProcessLookupError):
                os.kill(p.pid, signal.SIGKILL)
        w.wait_exit_status()


if __name__ == "__main__":
    sys.exit(harness.main())
