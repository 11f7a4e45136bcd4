#!/usr/bin/python3
"""Journey 7, quit from the tray menu: with the backend running, the tray's quit item (clicked
through the menu's D-Bus interface, as a panel does) ends the program with status 0 and leaves
no backend process behind.

Usage: journey_quit.py PROGRAM
"""
import os
import re
import subprocess
import sys

import harness

WATCHER = os.path.join(os.path.dirname(harness.HERE), "tray_watcher.py")
QUIT_LABEL = "退出（Quit）"


def gdbus(*args):
    return subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True,
                          timeout=30, check=True).stdout


def backend_processes():
    ps = subprocess.run(["ps", "-eo", "pid,args"], capture_output=True, text=True).stdout
    return [line for line in ps.splitlines() if "zelmorvin.main serve" in line]


class QuitJourney(harness.WindowTest):
    def prepare(self):
        self.backend = harness.Backend(self.window)
        self.backend.install()
        self.backend.create_workspace()
        # The panel's watcher, so the program's indicator registers its item with it.
        self.watch_path = os.path.join(self.window.base, "watcher.log")
        with open(self.watch_path, "w") as log:
            self.watcher = subprocess.Popen([harness.SYSTEM_PYTHON, WATCHER], stdout=log,
                                            stderr=subprocess.STDOUT)
        self.addCleanup(self.watcher.wait)
        self.addCleanup(self.watcher.terminate)
        harness.wait_until(lambda: "ready" in self.read(self.watch_path), what="the tray watcher")

    @staticmethod
    def read(path):
        with open(path, encoding="utf-8") as f:
            return f.read()

    def tray_item(self):
        match = harness.wait_until(
            lambda: re.search(r"^registered (\S+) (\S+)$", self.read(self.watch_path), re.M),
            what="the tray item to register")
        return match.group(1), match.group(2)

    def test_quit_from_the_tray_ends_the_program_and_its_backend(self):
        w, backend = self.window, self.backend
        w.start()
        harness.wait_until(backend.alive, what="the backend started by the program")
        pid = backend.pid()
        w.find_text("Running")

        name, path = self.tray_item()
        layout = gdbus("-d", name, "-o", path + "/Menu", "-m",
                       "com.canonical.dbusmenu.GetLayout", "0", "int32 -1", "@as []")
        items = {label: int(i) for i, label in
                 re.findall(r"\((\d+), \{[^{}]*?'label': <'([^']*)'>", layout)}
        self.assertIn(QUIT_LABEL, items, layout)
        gdbus("-d", name, "-o", path + "/Menu", "-m", "com.canonical.dbusmenu.Event",
              str(items[QUIT_LABEL]), "clicked", "<int32 0>", "0")

        self.assertEqual(w.wait_exit_status(), 0)
        # The program reaps its own child before it ends: nothing of the backend is left.
        self.assertFalse(os.path.exists(f"/proc/{pid}"), f"backend {pid} left running")
        self.assertEqual(backend_processes(), [])
        self.assertFalse(backend.alive())


if __name__ == "__main__":
    sys.exit(harness.main())
