#!/usr/bin/python3
"""Journey 7, the ways out, each with the backend running and GLib's criticals fatal (so a
critical, such as an object released twice, ends the program and fails the test):
- the tray's quit item (clicked through the menu's D-Bus interface, as a panel does) ends the
  program with status 0 and leaves no backend process behind;
- with a tray (a panel's watcher on the bus), closing the window hides it and the program lives
  on: the tray shows it again and quits it; so also once a tray appears after the start;
- without a tray (no watcher, no XEmbed tray), closing the window runs the quit protocol: status
  0 and no backend left;
- SIGTERM, SIGINT and SIGHUP stop the backend as the tray's quit does and end with status 0; a
  second signal while the quit runs ends the program at once.

Usage: journey_quit.py PROGRAM
"""
import os
import re
import signal
import subprocess
import sys

import harness
import proc_table

sys.path.insert(0, os.path.dirname(harness.HERE))
from close_window import request_close  # noqa: E402

WATCHER = os.path.join(os.path.dirname(harness.HERE), "tray_watcher.py")
QUIT_LABEL = "退出（Quit）"
SHOW_LABEL = "显示窗口"
TITLE = "Zelmorvin"
QUIT_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


def gdbus(*args):
    """A call on the session bus, answered however long a busy program takes: gdbus's own limit
    (25 s) is the test's."""
    return subprocess.run(["gdbus", "call", "--session", "--timeout", str(int(harness.TEST_LIMIT)),
                           *args],
                          capture_output=True, text=True, check=True).stdout


def backend_processes():
    ps = subprocess.run(["ps", "-eo", "pid,args"], capture_output=True, text=True).stdout
    return [line for line in ps.splitlines() if "zelmorvin.main serve" in line]


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class QuitJourney(harness.WindowTest):
    extra_env = {"G_DEBUG": "fatal-criticals"}

    def prepare(self):
        self.backend = harness.Backend(self.window)
        self.backend.install()
        self.backend.create_workspace()
        self.watch_path = os.path.join(self.window.base, "watcher.log")

    def start_watcher(self):
        """The panel's watcher, so the program's indicator registers its item with it."""
        with open(self.watch_path, "w") as log:
            watcher = subprocess.Popen([harness.SYSTEM_PYTHON, WATCHER], stdout=log,
                                       stderr=subprocess.STDOUT)
        self.addCleanup(watcher.wait)
        self.addCleanup(watcher.terminate)
        harness.wait_until(lambda: "ready" in read(self.watch_path), what="the tray watcher")

    def start_with_backend(self):
        w, backend = self.window, self.backend
        w.start()
        harness.wait_until(backend.alive, what="the backend started by the program")
        w.find_text("Running")
        return backend.pid()

    def program_pid(self):
        named = [p for p in proc_table.of_root(self.window.root) if p.name == "zelmorvin-velsa"]
        # A child the program forked bears its name until it runs what it was started for.
        pids = {p.pid for p in named}
        found = [p.pid for p in named if p.parent not in pids]
        self.assertEqual(len(found), 1, named)
        return found[0]

    def trace_count(self, line):
        return self.window.log_text().count(line)

    def click_tray(self, label):
        match = harness.wait_until(
            lambda: re.search(r"^registered (\S+) (\S+)$", read(self.watch_path), re.M),
            what="the tray item to register")
        name, path = match.group(1), match.group(2)
        layout = gdbus("-d", name, "-o", path + "/Menu", "-m",
                       "com.canonical.dbusmenu.GetLayout", "0", "int32 -1", "@as []")
        items = {text: int(i) for i, text in
                 re.findall(r"\((\d+), \{[^{}]*?'label': <'([^']*)'>", layout)}
        self.assertIn(label, items, layout)
        gdbus("-d", name, "-o", path + "/Menu", "-m", "com.canonical.dbusmenu.Event",
              str(items[label]), "clicked", "<int32 0>", "0")

    def close_window(self):
        # each look at the display as long as a busy machine takes: the test's limit ends a hang
        harness.wait_until(lambda: request_close(self.window.env, TITLE, budget=None),
                           what="the main window on screen, to close it")

    def assert_ended_without_backend(self, backend_pid):
        self.assertEqual(self.window.wait_exit_status(), 0)
        # The program reaps its own child before it ends: nothing of the backend is left.
        self.assertFalse(os.path.exists(f"/proc/{backend_pid}"), f"backend {backend_pid} left running")
        self.assertEqual(backend_processes(), [])
        self.assertFalse(self.backend.alive())

    def close_hides_then_the_tray_shows_and_quits(self, backend_pid):
        hidden = self.trace_count("window main hidden")
        shown = self.trace_count("window main shown")
        self.close_window()
        harness.wait_until(lambda: self.trace_count("window main hidden") > hidden,
                           what="the close request to hide the window")
        self.click_tray(SHOW_LABEL)
        harness.wait_until(lambda: self.trace_count("window main shown") > shown,
                           what="the tray to show the window again")
        self.assertTrue(self.backend.alive(), "the backend ended with the window")
        self.click_tray(QUIT_LABEL)
        self.assert_ended_without_backend(backend_pid)

    def test_quit_from_the_tray_ends_the_program_and_its_backend(self):
        self.start_watcher()
        pid = self.start_with_backend()
        self.click_tray(QUIT_LABEL)
        self.assert_ended_without_backend(pid)

    def test_with_a_tray_closing_the_window_hides_it(self):
        self.start_watcher()
        pid = self.start_with_backend()
        self.close_hides_then_the_tray_shows_and_quits(pid)

    def test_without_a_tray_closing_the_window_quits(self):
        pid = self.start_with_backend()
        self.close_window()
        self.assert_ended_without_backend(pid)
        self.assertIn("close request without a tray: quitting", self.window.log_text())

    def test_a_tray_that_appears_later_makes_closing_hide_again(self):
        pid = self.start_with_backend()
        self.start_watcher()
        self.close_hides_then_the_tray_shows_and_quits(pid)

    def test_a_quit_signal_stops_the_backend_and_ends_with_status_0(self):
        for number in QUIT_SIGNALS:
            if number != QUIT_SIGNALS[0]:  # a fresh program and data root for each signal
                self.window.stop()
                self.window = harness.Window(self.PROGRAM, self.id().split(".")[-1], self.extra_env)
                self.addCleanup(self.window.cleanup)
                self.addCleanup(self.window.stop)
                self.prepare()
            print(f"--- {signal.Signals(number).name}", file=sys.stderr, flush=True)
            pid = self.start_with_backend()
            os.kill(self.program_pid(), number)
            self.assert_ended_without_backend(pid)

    def test_a_second_signal_while_quitting_ends_at_once(self):
        pid = self.start_with_backend()
        # The backend answers the shutdown request but stays: the quit waits for it to go.
        self.backend.call("POST", "/__fixture/switch", {"shutdown_ignored": True})
        self.addCleanup(lambda: os.path.exists(f"/proc/{pid}") and os.kill(pid, signal.SIGKILL))
        program = self.program_pid()
        os.kill(program, signal.SIGTERM)
        self.backend.wait_request(lambda r: r["path"] == "/api/shutdown", "the quit's shutdown request")
        os.kill(program, signal.SIGTERM)
        # Ended by the signal itself; a program that finished its quit first would end with 0.
        self.assertEqual(self.window.wait_exit_status(), 128 + signal.SIGTERM)


if __name__ == "__main__":
    sys.exit(harness.main())
