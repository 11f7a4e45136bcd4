#!/usr/bin/python3
"""The shell around the views, in the real window: a backend whose health answer names a
version that is not text (an object, a number, a list, a flag) leaves the sidebar and the views
working, also after a reload; the documentation view's frame shows the page under /user-docs/ of
the backend the page talks to: the local one on the port its workspace uses (the usual one or
another), or a connected remote server; a page whose web process crashes starts again.

Usage: journey_shell.py PROGRAM
"""
import contextlib
import os
import signal
import sys

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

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


class DocsJourney(harness.WindowTest):
    """The documentation frame follows the address the page uses. The page's own policy admits
    no backend: the frame goes through the shell's frame document, whose policy admits exactly
    the origin it shows, so a policy refusal shows as a blank frame and a "frame-src" line."""

    def open_docs(self, server):
        w = self.window
        w.click(w.css(f"{SIDEBAR} footer button[title='Docs']"))
        w.driver.switch_to.frame(w.css("iframe.docs-frame"))
        try:
            w.driver.switch_to.frame(w.css("iframe"))
            w.find_text("Zelmorvin user guide", tag="h1")
        finally:
            w.driver.switch_to.default_content()
        server.wait_request(lambda r: r["path"] == "/user-docs/", "the frame's request for the guide")
        self.assertNotIn("frame-src", w.log_text())

    def local_backends_guide(self, port):
        backend = harness.Backend(self.window, port)
        backend.install()
        backend.create_workspace()
        self.window.start()
        harness.wait_until(backend.alive, what=f"the backend on port {port}")
        self.window.wait(lambda d: d.find_element(By.CSS_SELECTOR, "[data-testid=service-chip]")
                         .text.strip() == "Running", "the top bar to show the service running")
        self.open_docs(backend)

    def test_the_frame_shows_the_local_backends_guide(self):
        self.local_backends_guide(18900)

    def test_the_frame_shows_the_guide_of_a_backend_on_another_port(self):
        self.local_backends_guide(18931)

    def test_the_frame_shows_the_guide_of_a_connected_remote_server(self):
        w = self.window
        remote = harness.RemoteBackend(w, harness.free_port())
        self.addCleanup(remote.stop)
        remote.start()
        # A workspace without a backend: the local service does not run, so the bar offers Connect.
        harness.Backend(w).create_workspace()
        w.start()
        w.click(w.displayed(By.XPATH, "//header//button[normalize-space(.)='Connect']",
                            "the top bar's Connect", enabled=True))
        field = w.css("input.login-input")
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(f"127.0.0.1:{remote.port}")
        w.click(w.displayed(By.XPATH, "//*[contains(@class, 'dialog-actions')]"
                            "//button[normalize-space(.)='Connect']", "the dialog's Connect",
                            enabled=True))
        w.find_text("Remote", tag="span")
        self.open_docs(remote)


if __name__ == "__main__":
    sys.exit(harness.main())
