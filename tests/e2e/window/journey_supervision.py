#!/usr/bin/python3
"""Journey 2, service supervision: the program starts the backend (the fixture, installed in the
data root's venv) at launch and the status view shows it running with its PID; the view's Stop,
Start and Restart drive it; a backend that dies is reported stopped within the page's heartbeat
times.

Usage: journey_supervision.py PROGRAM
"""
import os
import re
import signal
import sys

import harness

# The heartbeat probes every 5 s; after 5 failures in a row (the shell then confirms the process
# is gone) the page counts the service as not running: 25 s and a margin for a busy machine.
HEARTBEAT_DEAD_WITHIN = 45


class SupervisionJourney(harness.WindowTest):
    def prepare(self):
        self.backend = harness.Backend(self.window)
        self.backend.install()
        self.backend.create_workspace()

    def service_row(self, state, timeout=harness.WAIT):
        """Waits until the status view's service row shows `state` (and what follows)."""
        self.window.wait(lambda d: re.search(r"Backend service\s*" + state, self.window.page_text()),
                         f"the service row to show {state}", timeout)

    def wait_backend(self, alive, timeout=harness.WAIT):
        harness.wait_until(lambda: self.backend.alive() == alive, timeout,
                           "the backend to " + ("answer" if alive else "go away"))

    def test_start_stop_restart_and_a_dying_backend(self):
        w, backend = self.window, self.backend
        w.start()
        # The start-up starts the backend of the current workspace.
        self.wait_backend(True)
        first = backend.pid()
        self.wait_pid_shown(first)

        w.click_text("Stop")
        backend.wait_request(lambda r: r["path"] == "/api/shutdown", "the shutdown request")
        self.wait_backend(False)
        self.service_row("Stopped")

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
        os.kill(third, signal.SIGKILL)
        self.wait_backend(False)
        self.service_row("Stopped", HEARTBEAT_DEAD_WITHIN)

    def wait_pid_shown(self, pid):
        self.service_row(rf"Running\s*PID {pid}(?!\d)")
        return pid


if __name__ == "__main__":
    sys.exit(harness.main())
